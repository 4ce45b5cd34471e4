// The hotkey word conversions: a stored value into the field's control word and back,
// the modifiers handed to the hotkey service, and the text the Linux field shows.
#include <cstdint>
#include <cstring>

#include "fuzz_common.h"
#include "core/shortcut.h"

using namespace vostrel;

namespace {

// A control that holds the word it was given, as the system's does.
class Control : public IHotKeyControl {
public:
    void SetRules(std::uint16_t, std::uint16_t) override {}
    void SetHotKey(std::uint16_t word) override { word_ = word; }
    std::uint16_t GetHotKey() override { return word_; }
    std::uint16_t word_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 4) return 0;
    std::uint16_t value, word;
    std::memcpy(&value, data, 2);
    std::memcpy(&word, data + 2, 2);

    Control control;
    THotKeyField field(control);
    // A stored value: its key code's low byte and its three modifiers survive a trip
    // through the control; nothing else does.
    field.SetHotKey(value);
    const TShortCut back = field.GetHotKey();
    FUZZ_CHECK(back == (value & (0xFF | scShift | scCtrl | scAlt)));
    FUZZ_CHECK(control.word_ >> 12 == 0);
    // What the service is told matches the flags.
    const std::uint32_t modifiers = HotKeyServiceModifiers(value);
    FUZZ_CHECK(((modifiers & kModShift) != 0) == ((value & scShift) != 0));
    FUZZ_CHECK(((modifiers & kModControl) != 0) == ((value & scCtrl) != 0));
    FUZZ_CHECK(((modifiers & kModAlt) != 0) == ((value & scAlt) != 0));
    FUZZ_CHECK((modifiers & ~(kModShift | kModControl | kModAlt)) == 0);

    // A word the control reports: read, stored and given back, it reads the same.
    control.SetHotKey(word);
    const TShortCut read = field.GetHotKey();
    FUZZ_CHECK(field.HeldKey() == (word & 0xFF));
    FUZZ_CHECK(field.HeldModifiers() == ((word >> 8) & 0x0F));
    Control other;
    THotKeyField copy(other);
    copy.SetHotKey(read);
    FUZZ_CHECK(copy.GetHotKey() == read);
    FUZZ_CHECK((other.word_ & 0x7FF) == (word & 0x7FF));

    // Modifier changes keep the key; the held set again changes nothing at all.
    const auto modifiersNow = static_cast<THKModifiers>(data[0] & 0x0F);
    const bool same = modifiersNow == field.HeldModifiers();
    field.SetModifiers(modifiersNow);
    if (same) {
        FUZZ_CHECK(control.word_ == word);
    } else {
        FUZZ_CHECK((control.word_ & 0xFF) == (word & 0xFF));
        FUZZ_CHECK((control.word_ >> 8) == modifiersNow);
    }
    return 0;
}
