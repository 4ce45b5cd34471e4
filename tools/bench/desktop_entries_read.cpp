// The start's read of the desktop entries: every folder of the search path (this
// process's $XDG_DATA_HOME and $XDG_DATA_DIRS, or the folders given as arguments), read
// and parsed into the index, the first time (cold only when the page cache was dropped
// before) and then again; prints the figures, asserts nothing.
//   vostrel_bench_desktop_entries [--runs N] [folder...]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "linux/common/desktop_entries_files.h"

int main(int argc, char** argv) {
    using namespace vostrel;
    int runs = 50;
    std::vector<std::string> folders;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc)
            runs = std::max(1, std::atoi(argv[++i]));
        else
            folders.emplace_back(argv[i]);
    }
    if (folders.empty())
        folders = common::DesktopEntryFolders(std::getenv("XDG_DATA_HOME"), std::getenv("XDG_DATA_DIRS"),
                                              std::getenv("HOME"));
    const auto read = [&folders](DesktopEntryIndex& index) {
        const auto start = std::chrono::steady_clock::now();
        index = common::ReadDesktopEntries(folders);
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    };
    DesktopEntryIndex index;
    const double first = read(index);
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) times.push_back(read(index));
    std::sort(times.begin(), times.end());
    for (const std::string& folder : folders) std::printf("folder: %s\n", folder.c_str());
    std::printf("entries: %zu (%zu of terminal emulators)\n", index.size(), index.terminalEmulators());
    std::printf("first read: %.2f ms\n", first);
    std::printf("again, %d runs: median %.2f ms, min %.2f ms, max %.2f ms\n", runs, times[times.size() / 2],
                times.front(), times.back());
    return 0;
}
