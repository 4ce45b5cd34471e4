// Names compared without regard to case, as the desktops compare them: ASCII letters
// only, whatever the user's locale.
#pragma once

#include <string>

namespace vostrel::common {

inline std::string AsciiLower(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

}  // namespace vostrel::common
