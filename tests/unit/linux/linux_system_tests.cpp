// The Linux backend's services that need no display: the atom table, the file system as
// the settings file's existence test sees it, and the single-instance lock.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <ostream>
#include <string>

#include "linux/common/atom_table.h"
#include "linux/common/file_system.h"
#include "linux/common/instance_lock.h"
#include "core/settings.h"
#include "core/text.h"

namespace vostrel::common {
namespace {

namespace fs = std::filesystem;

// ---- atoms ---------------------------------------------------------------------------

TEST(AtomTable, OneAtomPerNameWithAReferenceCount) {
    // Each test builds its own table, so reference counts and atom numbers start afresh.
    AtomTable atoms;
    const std::uint16_t my1 = atoms.GlobalAddAtom(u"My1");
    const std::uint16_t my2 = atoms.GlobalAddAtom(u"My2");
    // As on Windows, atoms for string names lie in 0xC000 to 0xFFFF; 0 is left to mean failure.
    EXPECT_GE(my1, 0xC000);
    EXPECT_GE(my2, 0xC000);
    EXPECT_NE(my1, my2);
    EXPECT_EQ(atoms.GlobalAddAtom(u"my1"), my1) << "names match without regard to case";
    EXPECT_EQ(atoms.References(my1), 2);

    // 0 means success here, and a failed delete returns the atom itself. The count of my1 runs 2,
    // 1, 2, 1, 0, so the last delete below finds nothing to release.
    EXPECT_EQ(atoms.GlobalDeleteAtom(my1), 0);
    EXPECT_EQ(atoms.References(my1), 1);
    EXPECT_EQ(atoms.GlobalAddAtom(u"MY1"), my1) << "still in the table";
    EXPECT_EQ(atoms.GlobalDeleteAtom(my1), 0);
    EXPECT_EQ(atoms.GlobalDeleteAtom(my1), 0);
    EXPECT_EQ(atoms.References(my1), 0) << "the last reference takes the name out";
    EXPECT_EQ(atoms.GlobalDeleteAtom(my1), my1) << "an atom not in the table";
    EXPECT_EQ(atoms.References(my2), 1) << "other names untouched";
}

TEST(AtomTable, EmptyNameAndFullTable) {
    AtomTable atoms;
    EXPECT_EQ(atoms.GlobalAddAtom(u""), 0);
    // 0x4000 names take every number from 0xC000 to 0xFFFF, so the next new name gets 0. ASSERT
    // stops at the first failure instead of reporting thousands.
    for (std::uint32_t index = 0; index < 0x4000; ++index)
        ASSERT_NE(atoms.GlobalAddAtom(u"n" + DecimalText(index)), 0) << index;
    EXPECT_EQ(atoms.GlobalAddAtom(u"one too many"), 0);
    // A known name needs no free number, so the lookup has to come before the check for a full
    // table. "N0" matches "n0", the first name added; the refused empty name used up no number.
    EXPECT_EQ(atoms.GlobalAddAtom(u"N0"), 0xC000) << "names in the table still resolve";
}

// ---- the file system -------------------------------------------------------------------

class TempDir : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the final name over the six X's in place, so it needs a string it can
        // modify.
        std::string pattern = (fs::temp_directory_path() / "vostrel-unit-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }
    void TearDown() override { fs::remove_all(dir_); }
    Text Path(const std::string& name) const { return FromUtf8((dir_ / name).string()); }
    // The temporary stream closes at the end of the statement, so the text is in the file before
    // the caller goes on.
    void File(const std::string& name) const { std::ofstream(dir_ / name) << "[配置]\n"; }

    fs::path dir_;
};

struct EntryCase {
    const char* name;
    bool ok;
    std::uint32_t attributes;  // directory and reparse-point bits
    std::uint32_t error;
    bool settingsFile;         // what the existence test of the settings file says
};

// GoogleTest finds this overload by argument type and prints the row's name in its messages.
void PrintTo(const EntryCase& c, std::ostream* out) { *out << c.name; }

// TempDir already derives from Test, so only the parameter interface is added; TestWithParam would
// bring in a second Test base.
class FileEntries : public TempDir, public ::testing::WithParamInterface<EntryCase> {
protected:
    void SetUp() override {
        // The base comes first because the entries below are created inside dir_.
        TempDir::SetUp();
        File("file");
        fs::create_directory(dir_ / "dir");
        fs::create_symlink(dir_ / "file", dir_ / "link-to-file");
        fs::create_symlink(dir_ / "dir", dir_ / "link-to-dir");
        // A symlink may point at nothing. "missing" is never created, so it also serves the rows
        // that expect an error.
        fs::create_symlink(dir_ / "missing", dir_ / "dangling");
        ASSERT_EQ(mkfifo((dir_ / "fifo").c_str(), 0600), 0);
        fs::create_symlink(dir_ / "fifo", dir_ / "link-to-fifo");
    }
};

TEST_P(FileEntries, AttributesAndTheSettingsFileTest) {
    const EntryCase c = GetParam();
    PosixFileSystem files;
    const FileAttributes attributes = files.GetFileAttributes(Path(c.name));
    EXPECT_EQ(attributes.ok, c.ok);
    // The mask leaves other attribute bits out of the comparison, so a row states only whether the
    // entry is a directory or a link.
    EXPECT_EQ(attributes.attributes & (kFileAttributeDirectory | kFileAttributeReparsePoint), c.attributes);
    EXPECT_EQ(attributes.error, c.error);
    // Attributes alone cannot settle this: "dangling" reports ok with the link bit, yet the
    // settings file does not exist there.
    EXPECT_EQ(SettingsFileExists(files, Path(c.name)), c.settingsFile);
}

constexpr std::uint32_t kDir = kFileAttributeDirectory;
constexpr std::uint32_t kLink = kFileAttributeReparsePoint;

// A path through a plain file ("file/below") gives the path error, while one through an absent
// folder ("missing/below") gives the file error, matching POSIX's ENOTDIR and ENOENT.
INSTANTIATE_TEST_SUITE_P(Entries, FileEntries, ::testing::Values(
    EntryCase{"file", true, 0, 0, true},
    EntryCase{"dir", true, kDir, 0, false},
    EntryCase{"link-to-file", true, kLink, 0, true},
    EntryCase{"link-to-dir", true, kLink | kDir, 0, false},
    EntryCase{"dangling", true, kLink, 0, false},
    EntryCase{"fifo", true, 0, 0, true},
    EntryCase{"link-to-fifo", true, kLink, 0, true},  // the link is opened: that must not wait for a writer
    EntryCase{"missing", false, 0, kErrorFileNotFound, false},
    EntryCase{"file/below", false, 0, kErrorPathNotFound, false},
    EntryCase{"missing/below", false, 0, kErrorFileNotFound, false}),
    [](const auto& entry) {
        // GoogleTest accepts only letters, digits and underscores in these names, and they must
        // stay distinct: "file/below" becomes "file_below".
        std::string name = entry.param.name;
        for (char& c : name)
            if (c == '-' || c == '/') c = '_';
        return name;
    });

TEST_F(TempDir, FindFirstFileLooksTheNameUpInItsDirectory) {
    File("config.ini");
    fs::create_directory(dir_ / "sub");
    PosixFileSystem files;
    const FileAttributes found = files.FindFirstFile(Path("config.ini"));
    EXPECT_TRUE(found.ok);
    EXPECT_EQ(found.attributes & kFileAttributeDirectory, 0u);
    EXPECT_TRUE(files.FindFirstFile(Path("sub")).attributes & kFileAttributeDirectory);
    EXPECT_FALSE(files.FindFirstFile(Path("CONFIG.INI")).ok) << "names are case-sensitive here";
    EXPECT_FALSE(files.FindFirstFile(Path("missing/config.ini")).ok);
}

TEST_F(TempDir, OpenForReadingReportsWindowsErrors) {
    File("file");
    PosixFileSystem files;
    // The result is an error code, so 0 means the file could be opened.
    EXPECT_EQ(files.OpenForReading(Path("file")), 0u);
    EXPECT_EQ(files.OpenForReading(Path("missing")), kErrorFileNotFound);
    EXPECT_EQ(files.OpenForReading(Path("file/below")), kErrorPathNotFound);
}

TEST(ProcModule, TheExecutablesDirectoryHoldsTheSettingsFile) {
    ProcModule module(false);
    EXPECT_TRUE(module.MayKeepSettingsBesideItself());
    EXPECT_FALSE(ProcModule(true).MayKeepSettingsBesideItself());
    const Text exe = module.ModuleFileName();
    ASSERT_FALSE(exe.empty());
    EXPECT_EQ(exe.front(), u'/');
    // The expected path is worked out separately from the running test binary: /proc/self/exe is
    // resolved, and its file name replaced by config.ini.
    const std::string expected = (fs::canonical("/proc/self/exe").parent_path() / "config.ini").string();
    EXPECT_EQ(ToUtf8(PortableSettingsPath(module)), expected);
}

// ---- the single-instance lock ------------------------------------------------------------

// Sets an environment variable for one test.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : name_(name) {
        // The old value is copied before setenv, which may invalidate the pointer from getenv. A
        // null old_ means the variable was unset, which differs from set but empty.
        if (const char* old = std::getenv(name)) old_ = std::make_unique<std::string>(old);
        if (value != nullptr) setenv(name, value, 1);
        else unsetenv(name);
    }
    ~ScopedEnv() {
        if (old_) setenv(name_, old_->c_str(), 1);
        else unsetenv(name_);
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    // Only the pointer is kept, so the name must outlive this object; the tests pass literals.
    const char* name_;
    std::unique_ptr<std::string> old_;
};

TEST_F(TempDir, OneLockHolderAtATime) {
    // Declared before the locks, so it is destroyed after them and the variable holds for their
    // whole lifetime.
    ScopedEnv runtime("XDG_RUNTIME_DIR", dir_.c_str());
    auto first = std::make_unique<InstanceLock>("Vostrel");
    EXPECT_EQ(first->state(), InstanceLock::State::Acquired);
    EXPECT_EQ(first->path(), (dir_ / "Vostrel.lock").string());
    {
        // Both locks live in one process, so they must conflict even there; POSIX record locks,
        // which belong to the process, would not.
        InstanceLock second("Vostrel");
        EXPECT_EQ(second.state(), InstanceLock::State::HeldElsewhere);
    }
    InstanceLock other("Other");
    EXPECT_EQ(other.state(), InstanceLock::State::Acquired) << "another name, another lock";
    first.reset();
    InstanceLock third("Vostrel");
    EXPECT_EQ(third.state(), InstanceLock::State::Acquired) << "free once its holder is gone";
}

TEST(InstanceLock, OneNamePerXServer) {
    struct Case {
        const char* display;
        const char* name;
    };
    // The screen number is dropped, then other characters become "_" and their hex code: ":0.1"
    // becomes ":0", and ":" is 0x3a, giving "-_3a0". Dots in a host name stay, and an empty
    // display adds no suffix.
    const Case cases[] = {
        {"", "Vostrel"},
        {":0", "Vostrel-_3a0"},
        {":0.1", "Vostrel-_3a0"},               // another screen of the same server
        {":10", "Vostrel-_3a10"},
        {"host:1.0", "Vostrel-host_3a1"},
        {"my-host.lan:2", "Vostrel-my-host.lan_3a2"},
        {"[::1]:3.0", "Vostrel-_5b_3a_3a1_5d_3a3"},
        {"/tmp/launch-x/org.x:0", "Vostrel-_2ftmp_2flaunch-x_2forg.x_3a0"},
        {"a_b:0", "Vostrel-a_5fb_3a0"},          // "_" is escaped too: no two names meet
    };
    for (const Case& c : cases) EXPECT_EQ(InstanceLock::LockName("Vostrel", c.display), c.name) << c.display;
}

TEST_F(TempDir, ALockFileThatIsALinkIsNotFollowed) {
    ScopedEnv runtime("XDG_RUNTIME_DIR", dir_.c_str());
    // The target exists, so the refusal comes from the link itself and not from a dangling path.
    File("elsewhere");
    fs::create_symlink(dir_ / "elsewhere", dir_ / "Vostrel.lock");
    InstanceLock lock("Vostrel");
    EXPECT_EQ(lock.state(), InstanceLock::State::Unavailable);
}

TEST(InstanceLock, WithoutARuntimeDirectoryAPrivateOneInTmp) {
    // Unset, empty and relative values all count as no runtime directory. The cast gives the
    // braced list one element type.
    for (const char* value : {static_cast<const char*>(nullptr), "", "relative/dir"}) {
        ScopedEnv runtime("XDG_RUNTIME_DIR", value);
        // The call also creates the directory, and later rounds must accept the one already there.
        const std::string directory = InstanceLock::RuntimeDirectory();
        EXPECT_EQ(directory, "/tmp/vostrel-" + std::to_string(geteuid()));
        struct stat info {};
        // lstat does not follow links, so a symlink to a directory would fail the S_ISDIR check.
        ASSERT_EQ(lstat(directory.c_str(), &info), 0);
        EXPECT_TRUE(S_ISDIR(info.st_mode));
        EXPECT_EQ(info.st_mode & 0777, 0700u);
        EXPECT_EQ(info.st_uid, geteuid());
    }
}

}  // namespace
}  // namespace vostrel::common
