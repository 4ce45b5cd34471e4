// The paste keys that wait while the user still holds Shift or Alt from the hotkey (KWin
// 6, kde_fake_input.h). Each paste's keys come after its text went to the clipboard, so
// when a second paste comes while the first one's keys still wait, the clipboard holds
// the second text already: the first paste's keys would paste it too. The latest paste
// therefore replaces the keys of an earlier one that wait, and pastes once: Alt+1 then
// Alt+2 with Alt held pastes text 2, once.
#pragma once

#include <cstdint>
#include <set>
#include <vector>

namespace vostrel::kde {

class WaitingKeys {
public:
    struct Key {
        std::uint8_t vk;
        bool down;
        bool operator==(const Key&) const = default;
    };

    bool empty() const { return keys_.empty(); }
    // Adds a key in its order. A key-down while no waiting key is down starts another
    // paste: the keys of the earlier ones go. True when it replaced any.
    bool Add(Key key);
    // The keys that wait, in their order; none wait after it.
    std::vector<Key> Take();

private:
    std::vector<Key> keys_;
    std::set<std::uint8_t> down_;  // keys pressed among those that wait and not let go
};

}  // namespace vostrel::kde
