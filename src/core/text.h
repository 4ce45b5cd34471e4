// Text helpers and the program's error type.
#pragma once

#include <exception>
#include <string>

#include "core/system.h"

namespace vostrel {

// An error raised by a handler or a service; it ends the current handler and is shown
// by the application's default error dialog.
class Error : public std::exception {
public:
    explicit Error(Text message);
    const Text& Message() const noexcept { return message_; }
    const char* what() const noexcept override { return utf8_.c_str(); }

private:
    Text message_;
    std::string utf8_;
};

// UTF-16 <-> UTF-8 at the edges that need it. Unpaired surrogates become U+FFFD.
std::string ToUtf8(TextView text);
Text FromUtf8(std::string_view text);

// ASCII text (literals, build settings) as UTF-16.
Text FromAscii(std::string_view text);

// Unsigned decimal, no sign, no leading zeros.
Text DecimalText(std::uint32_t value);

// The default error dialog's text: the message, with a full stop appended when its last
// character has a code greater than that of the full stop.
Text ErrorDialogText(const Text& message);

// A system message text with trailing spaces, control characters and full stops removed.
Text TrimSystemMessage(const Text& message);

}  // namespace vostrel
