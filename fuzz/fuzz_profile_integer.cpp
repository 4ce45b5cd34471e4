// The profile integer syntax against a reference written another way (through the C
// library's number parsing), and decimal and hexadecimal printing read back.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "fuzz_common.h"
#include "core/settings.h"
#include "core/text.h"

using namespace vostrel;

namespace {

// Spaces, an optional sign, a hex prefix ($, x, X, 0x, 0X) and at most eight significant
// hex digits, or decimal digits within the signed 32-bit range.
std::optional<std::int32_t> Reference(const Text& text) {
    std::string ascii;
    for (const char16_t c : text) {
        if (c > 0x7F || c == 0) return std::nullopt;  // no digit, sign or prefix
        ascii += static_cast<char>(c);
    }
    std::size_t i = ascii.find_first_not_of(' ');
    if (i == std::string::npos) return std::nullopt;
    bool negative = false;
    if (ascii[i] == '+' || ascii[i] == '-') negative = ascii[i++] == '-';
    std::string rest = ascii.substr(i);
    bool hex = false;
    for (const char* prefix : {"0x", "0X", "$", "x", "X"}) {
        if (rest.rfind(prefix, 0) == 0) {
            rest = rest.substr(std::strlen(prefix));
            hex = true;
            break;
        }
    }
    const char* digits = hex ? "0123456789abcdefABCDEF" : "0123456789";
    if (rest.empty() || rest.find_first_not_of(digits) != std::string::npos) return std::nullopt;
    const std::size_t significant = rest.find_first_not_of('0');
    const std::string trimmed = significant == std::string::npos ? "0" : rest.substr(significant);
    if (trimmed.size() > (hex ? 8u : 10u)) return std::nullopt;
    const long long magnitude = std::strtoll(trimmed.c_str(), nullptr, hex ? 16 : 10);
    if (hex) {
        const auto pattern = static_cast<std::uint32_t>(magnitude);
        return static_cast<std::int32_t>(negative ? 0u - pattern : pattern);
    }
    const long long value = negative ? -magnitude : magnitude;
    if (value < INT32_MIN || value > INT32_MAX) return std::nullopt;
    return static_cast<std::int32_t>(value);
}

Text Ascii(const std::string& text) { return Text(text.begin(), text.end()); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // As UTF-16 code units (pairs of bytes) and as single bytes: the second reaches the
    // ASCII syntax far more often.
    Text units;
    for (std::size_t i = 0; i + 1 < size; i += 2)
        units += static_cast<char16_t>(data[i] | data[i + 1] << 8);
    Text bytes(data, data + size);
    for (const Text& text : {units, bytes}) FUZZ_CHECK(ParseProfileInteger(text) == Reference(text));

    if (size >= 4) {
        std::int32_t value;
        std::memcpy(&value, data, sizeof value);
        const std::string decimal = std::to_string(value);
        FUZZ_CHECK(ParseProfileInteger(Ascii(decimal)) == value);
        FUZZ_CHECK(ParseProfileInteger(Ascii("  +" + std::to_string(static_cast<long long>(value) < 0 ? 0 : value))) ==
                   (value < 0 ? 0 : value));
        char hex[16];
        std::snprintf(hex, sizeof hex, "0x%08X", static_cast<unsigned>(value));
        FUZZ_CHECK(ParseProfileInteger(Ascii(hex)) == value);
        FUZZ_CHECK(ParseProfileInteger(DecimalText(static_cast<std::uint32_t>(value))) ==
                   (value >= 0 ? std::optional<std::int32_t>(value) : std::nullopt));
    }
    return 0;
}
