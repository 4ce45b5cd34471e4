// The application whose window has sway's focus, from sway's tree of containers: the
// app_id of a Wayland window, the WM_CLASS instance and class of an Xwayland window.
#pragma once

#include <string>
#include <vector>

#include "core/system.h"

namespace vostrel::sway {

// Asks sway over the socket at path (a connection for the one question); none when sway
// does not answer or no window has the focus.
std::vector<Text> SwayFocusedApplication(const char* socketPath);

// The names of the focused window in a reply to GET_TREE.
std::vector<Text> FocusedApplicationInTree(const std::string& tree);

}  // namespace vostrel::sway
