#include "linux/kde/waiting_keys.h"

namespace vostrel::kde {

bool WaitingKeys::Add(Key key) {
    // The let-go keys that a paste sends before its keystroke (the hotkey's modifiers) go
    // with the earlier paste: they press nothing.
    const bool replaced = key.down && down_.empty() && !keys_.empty();
    if (replaced) keys_.clear();
    keys_.push_back(key);
    if (key.down)
        down_.insert(key.vk);
    else
        down_.erase(key.vk);
    return replaced;
}

std::vector<WaitingKeys::Key> WaitingKeys::Take() {
    std::vector<Key> keys;
    keys.swap(keys_);
    down_.clear();
    return keys;
}

}  // namespace vostrel::kde
