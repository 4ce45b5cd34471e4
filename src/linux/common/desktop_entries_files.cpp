/*
 * Turns the XDG variables into a list of folders, walks those folders for entry files and fills an
 * index from them, and finds the program behind a process ID. The order of the folder list carries
 * through to the order of the Add calls, so it decides which of two files with one ID is offered
 * first. Failures are not reported: a folder or file that cannot be read adds nothing, and an
 * unknown process gives an empty string.
 */
#include "linux/common/desktop_entries_files.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <system_error>

#include "linux/common/file_system.h"

namespace vostrel::common {

namespace fs = std::filesystem;

std::vector<std::string> DesktopEntryFolders(const char* xdgDataHome, const char* xdgDataDirs, const char* home) {
    std::vector<std::string> bases;
    const std::string user = XdgUserFolder(xdgDataHome, home, ".local/share");
    if (!user.empty()) bases.push_back(user);
    // A variable that is set but empty counts as unset and gets the default list.
    const std::string dirs =
        xdgDataDirs != nullptr && *xdgDataDirs != '\0' ? xdgDataDirs : "/usr/local/share/:/usr/share/";
    std::istringstream list(dirs);
    for (std::string dir; std::getline(list, dir, ':');)
        if (!dir.empty() && dir.front() == '/') bases.push_back(dir);

    std::vector<std::string> folders;
    for (std::string base : bases) {
        while (base.size() > 1 && base.back() == '/') base.pop_back();
        // Trailing slashes are gone by now, so "/usr/share/" and "/usr/share" give one folder and
        // the duplicate test below sees them as equal. The root is special: "/" becomes
        // "/applications", not "//applications".
        std::string folder = (base == "/" ? std::string() : base) + "/applications";
        if (std::find(folders.begin(), folders.end(), folder) == folders.end()) folders.push_back(std::move(folder));
    }
    return folders;
}

DesktopEntryIndex ReadDesktopEntries(const std::vector<std::string>& folders) {
    DesktopEntryIndex index;
    for (const std::string& folder : folders) {
        std::error_code error;
        // In name order: which of two files of one ID in a folder counts (a/b.desktop and
        // a-b.desktop) does not depend on the file system's order.
        std::vector<fs::path> files;
        for (fs::recursive_directory_iterator it(folder, fs::directory_options::follow_directory_symlink |
                                                             fs::directory_options::skip_permission_denied,
                                                 error),
             end;
             !error && it != end; it.increment(error)) {
            // Links to directories are followed, so a link to a parent folder would lead round and
            // round. Entries directly in the folder have depth 0; directories at depth 9 are
            // listed but not entered.
            if (it.depth() > 8) it.disable_recursion_pending();  // a link loop
            const fs::path& path = it->path();
            // Kept apart from the walk's own error, which ends the loop: a broken link here must
            // not cut off the files after it.
            std::error_code typeError;
            if (path.extension() == ".desktop" && it->is_regular_file(typeError)) files.push_back(path);
        }
        std::sort(files.begin(), files.end());
        for (const fs::path& path : files) {
            std::string id = path.lexically_relative(folder).replace_extension().generic_string();
            std::replace(id.begin(), id.end(), '/', '-');
            std::ifstream file(path, std::ios::binary);
            if (!file) continue;
            const std::string contents((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
            if (auto entry = ParseDesktopEntry(std::move(id), contents)) index.Add(std::move(*entry));
        }
    }
    return index;
}

std::string ProcessExecutable(long pid) {
    if (pid <= 0) return {};
    const std::string process = "/proc/" + std::to_string(pid);
    std::error_code error;
    // The link cannot be read for a process that is gone or that this user may not inspect; the
    // name in comm is tried then, and stays empty if that file cannot be opened either.
    std::string executable = fs::read_symlink(process + "/exe", error).string();
    if (!error && !executable.empty()) {
        // The program's file was replaced (a package upgrade) while it runs.
        constexpr std::string_view kDeleted = " (deleted)";
        if (executable.size() > kDeleted.size() && executable.ends_with(kDeleted))
            executable.resize(executable.size() - kDeleted.size());
        return executable;
    }
    std::ifstream comm(process + "/comm");
    std::string name;
    std::getline(comm, name);
    return name;
}

}  // namespace vostrel::common
