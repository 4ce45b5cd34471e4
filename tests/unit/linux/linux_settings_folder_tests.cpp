// Where the installed Linux program keeps its settings: the user's configuration folder
// by the XDG rule, and whether the program's own folder takes new files.
#include <gtest/gtest.h>
#include <pwd.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "linux/common/file_system.h"
#include "core/text.h"

namespace vostrel::common {
namespace {

namespace fs = std::filesystem;

// Gives a test its own new directory under the system's temporary folder, so that CanCreateFilesIn
// is asked about real files, folders, links and permission bits. The XDG table below compares
// strings only and does without this fixture.
class SettingsFolder : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the six X's in place, so the pattern must be a writable string;
        // afterwards it holds the name of the created directory.
        std::string pattern = (fs::temp_directory_path() / "vostrel-unit-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }
    void TearDown() override {
        std::error_code ignored;
        // Passing an error code keeps this from throwing when "closed" does not exist, as after a
        // test that stopped before creating it.
        fs::permissions(dir_ / "closed", fs::perms::owner_all, ignored);
        fs::remove_all(dir_);
    }
    Text Path(const std::string& name) const { return FromUtf8((dir_ / name).string()); }
    void File(const std::string& name) const { std::ofstream(dir_ / name) << "[配置]\n"; }

    fs::path dir_;
};

TEST(UserConfigFolder, TheXdgRule) {
    // Without $HOME: the user database's home folder.
    std::string fromDatabase;
    // Builds the expected value with exactly one slash: "/home/u" and "/home/u/" both give
    // "/home/u/.config". Without an absolute home folder it stays empty, the same result as for a
    // relative $HOME.
    if (const passwd* user = getpwuid(getuid()); user != nullptr && user->pw_dir[0] == '/') {
        fromDatabase = user->pw_dir;
        if (fromDatabase.back() != '/') fromDatabase.push_back('/');
        fromDatabase.append(".config");
    }
    // A null pointer stands for an unset variable and "" for one set to nothing; an empty expected
    // string means that no folder is found.
    struct Case {
        const char* xdg;
        const char* home;
        std::string expected;
    };
    const Case cases[] = {
        {"/x/cfg", "/home/u", "/x/cfg"},
        {"/x/配置 夹", nullptr, "/x/配置 夹"},
        {"relative/cfg", "/home/u", "/home/u/.config"},  // a relative value is ignored
        {"", "/home/u", "/home/u/.config"},
        {nullptr, "/home/u/", "/home/u/.config"},
        {nullptr, "/", "/.config"},
        {nullptr, "relative", ""},
        {nullptr, nullptr, fromDatabase},
        {nullptr, "", fromDatabase},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ToUtf8(UserConfigFolderFrom(c.xdg, c.home)), c.expected)
            << (c.xdg ? c.xdg : "(unset)") << " " << (c.home ? c.home : "(unset)");
}

TEST_F(SettingsFolder, CanCreateFilesInAWritableFolderOnly) {
    File("file");
    fs::create_directory(dir_ / "open");
    fs::create_directory(dir_ / "closed");
    // Read and execute without write: the folder can be listed and entered, but its owner can add
    // no entry.
    fs::permissions(dir_ / "closed", fs::perms::owner_read | fs::perms::owner_exec);
    fs::create_symlink(dir_ / "open", dir_ / "link-to-open");
    PosixFileSystem files;
    EXPECT_TRUE(files.CanCreateFilesIn(Path("open") + u"/"));
    EXPECT_TRUE(files.CanCreateFilesIn(Path("link-to-open") + u"/"));
    EXPECT_FALSE(files.CanCreateFilesIn(Path("file")));
    EXPECT_FALSE(files.CanCreateFilesIn(Path("missing") + u"/"));
    EXPECT_FALSE(files.CanCreateFilesIn(u"/proc/self/"));  // refused even to root
    // Permission bits do not stop root.
    EXPECT_EQ(files.CanCreateFilesIn(Path("closed") + u"/"), geteuid() == 0);
}

}  // namespace
}  // namespace vostrel::common
