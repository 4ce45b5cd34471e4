/*
 * Converts between UTF-16 and UTF-8 in single passes that replace malformed input with U+FFFD
 * instead of failing. The error type stores both encodings at construction, so reading its message
 * later needs no conversion. The remaining helpers widen ASCII and adjust the ends of messages.
 */
#include "core/text.h"

namespace vostrel {

// utf8_ is built from message_, not from the moved-from parameter; this relies on message_ being
// declared first in the class.
Error::Error(Text message) : message_(std::move(message)), utf8_(ToUtf8(message_)) {}

std::string ToUtf8(TextView text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
            // Joins a surrogate pair: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600. The
            // extra step of i skips the low half.
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = 0xFFFD;
        }
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

Text FromUtf8(std::string_view text) {
    Text out;
    out.reserve(text.size());
    std::size_t i = 0;
    const std::size_t n = text.size();
    auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    while (i < n) {
        const unsigned char b = byte(i);
        char32_t c = 0xFFFD;
        std::size_t len = 1;
        std::size_t need = 0;
        // The smallest value allowed for this length; it rejects overlong forms such as C0 80,
        // which decodes to 0 but needs at least 0x80.
        char32_t min = 0;
        if (b < 0x80) {
            c = b;
        } else if ((b & 0xE0) == 0xC0) {
            need = 1, c = b & 0x1F, min = 0x80;
        } else if ((b & 0xF0) == 0xE0) {
            need = 2, c = b & 0x0F, min = 0x800;
        } else if ((b & 0xF8) == 0xF0) {
            need = 3, c = b & 0x07, min = 0x10000;
        }
        if (need > 0) {
            bool good = i + need < n;
            if (good) {
                for (std::size_t k = 1; k <= need; ++k) {
                    if ((byte(i + k) & 0xC0) != 0x80) {
                        good = false;
                        break;
                    }
                    c = (c << 6) | (byte(i + k) & 0x3F);
                }
            }
            if (good && c >= min && c <= 0x10FFFF && !(c >= 0xD800 && c <= 0xDFFF)) {
                len = need + 1;
            } else {
                // len is still 1 here, so decoding resumes at the very next byte: E4 41 gives
                // U+FFFD and then "A".
                c = 0xFFFD;
            }
        }
        if (c >= 0x10000) {
            c -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (c >> 10));
            out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
        } else {
            out += static_cast<char16_t>(c);
        }
        i += len;
    }
    return out;
}

// Each byte becomes one UTF-16 unit without decoding, so the input must be pure ASCII.
Text FromAscii(std::string_view text) { return Text(text.begin(), text.end()); }

Text DecimalText(std::uint32_t value) {
    const std::string digits = std::to_string(value);
    return FromAscii(digits);
}

Text ErrorDialogText(const Text& message) {
    // Letters and digits sort after the full stop and get one; "Done!" stays as it is, since "!"
    // is 0x21 and the full stop 0x2E.
    if (!message.empty() && message.back() > u'.') return message + u".";
    return message;
}

Text TrimSystemMessage(const Text& message) {
    // Scans back from the end only, so inner full stops survive: "a. b." followed by a line break
    // becomes "a. b".
    std::size_t end = message.size();
    while (end > 0 && (message[end - 1] <= u' ' || message[end - 1] == u'.')) --end;
    return message.substr(0, end);
}

}  // namespace vostrel
