// The desktop entries on disk: the folders of the XDG search path, the IDs of the files
// in them (the first of an ID counts), a process's executable, and the re-read when an
// entry is added while the program runs.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "linux/common/desktop_entries_files.h"
#include "linux/common/desktop_entries_watch.h"

namespace vostrel::common {
namespace {

namespace fs = std::filesystem;

const char* kTerminal = "[Desktop Entry]\nType=Application\nExec=%s\nCategories=System;TerminalEmulator;\n";
const char* kEditor = "[Desktop Entry]\nType=Application\nExec=%s\nCategories=Utility;TextEditor;\n";

class EntryFolders : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "vostrel-unit-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }
    void TearDown() override { fs::remove_all(dir_); }
    // Writes the entry (a format with %s for its program) at the path under the temporary folder.
    void Entry(const std::string& path, const char* format, const std::string& program) const {
        fs::create_directories((dir_ / path).parent_path());
        std::string contents(format);
        contents.replace(contents.find("%s"), 2, program);
        std::ofstream(dir_ / path) << contents;
    }
    std::string Folder(const std::string& name) const { return (dir_ / name).string(); }

    fs::path dir_;
};

TEST(DesktopEntryFolders, TheXdgSearchPath) {
    struct Case {
        const char* dataHome;
        const char* dataDirs;
        const char* home;
        std::vector<std::string> folders;
    } cases[] = {
        {nullptr, nullptr, "/home/u", {"/home/u/.local/share/applications", "/usr/local/share/applications",
                                       "/usr/share/applications"}},
        {"", "", "/home/u/", {"/home/u/.local/share/applications", "/usr/local/share/applications",
                              "/usr/share/applications"}},
        {"/data", "/opt/share:/usr/share/", "/home/u", {"/data/applications", "/opt/share/applications",
                                                        "/usr/share/applications"}},
        // relative folders do not count, nor a folder listed again
        {"data", "rel/share:/usr/share::/usr/share//:/var/lib/flatpak/exports/share", "/home/u",
         {"/home/u/.local/share/applications", "/usr/share/applications",
          "/var/lib/flatpak/exports/share/applications"}},
        {"/usr/share", "/usr/share", "/home/u", {"/usr/share/applications"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DesktopEntryFolders(c.dataHome, c.dataDirs, c.home), c.folders)
            << (c.dataHome ? c.dataHome : "unset") << " " << (c.dataDirs ? c.dataDirs : "unset");
}

TEST_F(EntryFolders, IdsBySubfolderAndTheFirstOfAnIdCounts) {
    Entry("user/applications/sakura.desktop", kEditor, "sakura");   // the user's own, no terminal
    Entry("system/applications/sakura.desktop", kTerminal, "sakura");
    Entry("system/applications/kde4/konsole.desktop", kTerminal, "konsole");
    Entry("system/applications/kde4-konsole.desktop", kEditor, "konsole");  // after kde4/ in name order
    Entry("system/applications/st.desktop.bak", kTerminal, "st");           // no entry's name
    Entry("system/applications/st/st.txt", kTerminal, "st");
    Entry("other/applications/st.desktop", kTerminal, "st");
    fs::create_directories(dir_ / "system/applications/empty.desktop");  // a folder
    const DesktopEntryIndex index =
        ReadDesktopEntries({Folder("user/applications"), Folder("missing/applications"), Folder("system/applications"),
                            Folder("other/applications")});
    EXPECT_EQ(index.size(), 3U);  // sakura, kde4-konsole, st
    EXPECT_FALSE(index.TerminalEmulator({u"sakura", u"Sakura"}, "/usr/bin/sakura"));
    EXPECT_TRUE(index.TerminalEmulator({u"kde4-konsole"}, ""));
    EXPECT_TRUE(index.TerminalEmulator({u"st-256color"}, "/usr/bin/st"));
}

TEST(ProcessExecutable, TheExecutableOrNothing) {
    EXPECT_EQ(ProcessExecutable(getpid()), fs::read_symlink("/proc/self/exe").string());
    EXPECT_EQ(ProcessExecutable(0), "");
    EXPECT_EQ(ProcessExecutable(-1), "");
    EXPECT_EQ(ProcessExecutable(0x7FFFFFFF), "");  // no such process
}

QCoreApplication& App() {
    static int argc = 1;
    static char name[] = "linux_desktop_entries_tests";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    return app;
}

// Runs the event loop until the condition holds, at most a generous while.
bool LoopUntil(const std::function<bool()>& condition) {
    QElapsedTimer clock;
    clock.start();
    while (!condition() && clock.elapsed() < 20000) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    return condition();
}

// An entry added while the program runs counts once its folder has settled; one added in a
// folder made after the start too; a deleted one no longer does. This test's own process
// stands for the terminal's: an entry runs its executable.
TEST_F(EntryFolders, ReadAgainWhenTheFoldersChange) {
    App();
    Entry("system/applications/sakura.desktop", kTerminal, "sakura");
    const DesktopEntriesWatch watch({Folder("user/applications"), Folder("system/applications")});
    EXPECT_EQ(watch.index().size(), 1U);
    EXPECT_TRUE(watch.TerminalEmulator({{u"Sakura"}, 0}));
    const FocusedWindow self{{u"a-window"}, getpid()};
    EXPECT_FALSE(watch.TerminalEmulator(self));

    std::string exec = fs::read_symlink("/proc/self/exe").string();
    exec.insert(exec.begin(), '"');
    exec.append("\" %U");
    Entry("system/applications/self.desktop", kTerminal, exec);
    EXPECT_TRUE(LoopUntil([&] { return watch.TerminalEmulator(self); })) << "the entry added is read";
    EXPECT_EQ(watch.index().size(), 2U);

    // The user's data folder, then its applications folder with a subfolder, after the start.
    fs::create_directories(dir_ / "user");
    Entry("user/applications/x/kitty.desktop", kTerminal, "kitty");
    EXPECT_TRUE(LoopUntil([&] { return watch.TerminalEmulator({{u"x-kitty"}, 0}); }))
        << "the entry in the folder made after the start";
    EXPECT_FALSE(watch.TerminalEmulator({{u"kitty"}, 0}));

    fs::remove(dir_ / "system/applications/sakura.desktop");
    EXPECT_TRUE(LoopUntil([&] { return !watch.TerminalEmulator({{u"Sakura"}, 0}); })) << "the entry removed";
    EXPECT_EQ(watch.index().size(), 2U);
}

}  // namespace
}  // namespace vostrel::common
