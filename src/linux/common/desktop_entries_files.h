// The desktop entries on this machine, read from their folders along the XDG search path,
// and a window's process as the entries' Exec lines name programs.
#pragma once

#include <string>
#include <vector>

#include "core/desktop_entries.h"

namespace vostrel::common {

// The folders of desktop entries, in the order of the search path: the user's
// ($XDG_DATA_HOME, else .local/share in the home folder), then each of $XDG_DATA_DIRS
// (else /usr/local/share and /usr/share), each with "applications" added; a relative
// folder does not count, a folder listed again neither.
std::vector<std::string> DesktopEntryFolders(const char* xdgDataHome, const char* xdgDataDirs, const char* home);

// Every *.desktop file under the folders, in their order; a file in a subfolder has its
// folders in its ID, joined with '-' (kde4/konsole.desktop is kde4-konsole). The first
// file of an ID counts. Folders that are not there, and files that cannot be read, are
// passed over.
DesktopEntryIndex ReadDesktopEntries(const std::vector<std::string>& folders);

// The process's executable: the target of /proc/PID/exe, else the process's name (comm);
// empty for no process (pid 0) or one that is gone.
std::string ProcessExecutable(long pid);

}  // namespace vostrel::common
