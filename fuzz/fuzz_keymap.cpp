// The Linux key tables on arbitrary keysyms, key codes and control words: every key
// code found has a name and a keysym that maps back to it (or to its generic modifier,
// or Print to Snapshot), a typed key is one of the keys its keysyms or position name,
// and a control word's text names its modifiers and key.
#include <cstdint>
#include <cstring>

#include "fuzz_common.h"
#include "linux/common/keymap.h"

using namespace vostrel::common;

namespace {

unsigned Generic(unsigned vk) {
    if (vk == 0xA0 || vk == 0xA1) return 0x10;
    if (vk == 0xA2 || vk == 0xA3) return 0x11;
    if (vk == 0xA4 || vk == 0xA5) return 0x12;
    if (vk == 0x2A) return 0x2C;
    return vk;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 12) return 0;
    std::uint32_t keysym, unshifted, keycode;
    std::memcpy(&keysym, data, 4);
    std::memcpy(&unshifted, data + 4, 4);
    std::memcpy(&keycode, data + 8, 4);

    for (const std::uint32_t sym : {keysym, unshifted, keysym & 0xFFFF, unshifted & 0xFF}) {
        const VkKey key = VkForKeysym(sym);
        if (key.vk == 0) continue;
        FUZZ_CHECK(!VkName(key.vk, key.extended).empty());
        const std::uint32_t back = KeysymForVk(key.vk);
        if (back != 0) FUZZ_CHECK(VkForKeysym(back).vk == Generic(key.vk));
    }
    const VkKey typed = VkForKeyEvent(keysym, unshifted, keycode);
    if (typed.vk != 0) {
        FUZZ_CHECK(!VkName(typed.vk, typed.extended).empty());
        const bool fromSyms = VkForKeysym(keysym).vk == typed.vk || VkForKeysym(unshifted).vk == typed.vk;
        const bool fromPosition = UsPositionKeycode(typed.vk) == keycode;
        FUZZ_CHECK(fromSyms || fromPosition);
    }
    const std::uint16_t word = static_cast<std::uint16_t>(keysym);
    const std::string text = HotKeyText(word, "none");
    // Only a word without key and without Ctrl, Shift or Alt shows nothing of its own.
    FUZZ_CHECK(text.empty() == (word != 0 && (word & 0x07FF) == 0));
    FUZZ_CHECK((word == 0) == (text == "none"));
    FUZZ_CHECK(((word >> 8) & 2) == 0 || text.find("Ctrl") != std::string::npos);
    return 0;
}
