#include "linux/common/desktop_entries_watch.h"

#include <QDirIterator>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QStringList>

#include "linux/common/desktop_entries_files.h"
#include "linux/common/log.h"

namespace vostrel::common {

DesktopEntriesWatch::DesktopEntriesWatch(std::vector<std::string> folders) : folders_(std::move(folders)) {
    settle_.setSingleShot(true);
    settle_.setInterval(300);
    QObject::connect(&settle_, &QTimer::timeout, [this] {
        Read();
        Watch();
    });
    QObject::connect(&watcher_, &QFileSystemWatcher::directoryChanged, [this](const QString& path) {
        for (const std::string& folder : folders_) {
            const QString entries = QString::fromStdString(folder);
            if (path == entries || path.startsWith(entries + u'/')) {
                settle_.start();
                return;
            }
        }
        // A folder above one that is not there yet, which changes for many other reasons:
        // the watch moves closer, and the entries are read once their folder is there.
        Watch();
        for (const std::string& folder : folders_) {
            const QString entries = QString::fromStdString(folder);
            if (entries.startsWith(path + u'/') && QFileInfo(entries).isDir()) settle_.start();
        }
    });
    Read();
    Watch();
}

bool DesktopEntriesWatch::TerminalEmulator(const FocusedWindow& window) const {
    return index_.TerminalEmulator(window.names, [&window] { return ProcessExecutable(window.pid); });
}

void DesktopEntriesWatch::Read() {
    QElapsedTimer clock;
    clock.start();
    index_ = ReadDesktopEntries(folders_);
    qCDebug(lcPaste, "%zu desktop entries read (%zu of terminal emulators) in %.1f ms", index_.size(),
            index_.terminalEmulators(), static_cast<double>(clock.nsecsElapsed()) / 1e6);
}

void DesktopEntriesWatch::Watch() {
    // Each folder and its subfolders; for a folder that is not there yet, the nearest
    // one above it that is, where it will be made.
    QStringList paths;
    for (const std::string& folder : folders_) {
        const QString path = QString::fromStdString(folder);
        if (QFileInfo(path).isDir()) {
            paths << path;
            QDirIterator below(path, QDir::Dirs | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
            while (below.hasNext()) paths << below.next();
        } else {
            QFileInfo above(path);
            do above = QFileInfo(above.absolutePath());
            while (!above.isDir() && !above.isRoot());
            if (above.isDir() && !above.isRoot()) paths << above.absoluteFilePath();
        }
    }
    paths.removeDuplicates();
    const QStringList watched = watcher_.directories();
    QStringList gone, added;
    for (const QString& path : watched)
        if (!paths.contains(path)) gone << path;
    for (const QString& path : paths)
        if (!watched.contains(path)) added << path;
    if (!gone.isEmpty()) watcher_.removePaths(gone);
    if (!added.isEmpty()) watcher_.addPaths(added);
}

}  // namespace vostrel::common
