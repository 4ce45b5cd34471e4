// The desktop entries that tell a terminal emulator, read once at the start and again
// when their folders change (a package installed while the program runs), never at a
// paste.
#pragma once

#include <QFileSystemWatcher>
#include <QTimer>
#include <string>
#include <vector>

#include "core/desktop_entries.h"
#include "linux/common/paste_target.h"

namespace vostrel::common {

class DesktopEntriesWatch {
public:
    // Reads the entries of the folders (DesktopEntryFolders) and watches them.
    explicit DesktopEntriesWatch(std::vector<std::string> folders);
    DesktopEntriesWatch(const DesktopEntriesWatch&) = delete;
    DesktopEntriesWatch& operator=(const DesktopEntriesWatch&) = delete;

    // Whether the window's application is a terminal emulator by its entry: by its names,
    // else by its process's executable.
    bool TerminalEmulator(const FocusedWindow& window) const;
    const DesktopEntryIndex& index() const { return index_; }

private:
    void Read();
    void Watch();

    std::vector<std::string> folders_;
    DesktopEntryIndex index_;
    QFileSystemWatcher watcher_;
    // A change comes as many events (a package's files, one by one): one read after they stop.
    QTimer settle_;
};

}  // namespace vostrel::common
