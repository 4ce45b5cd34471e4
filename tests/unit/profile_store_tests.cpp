// The portable settings store on real files, alone and under the core's TIniFile.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "profile/ini_store.h"
#include "core/settings.h"
#include "core/text.h"

#ifdef _WIN32
#include <windows.h>
// The header's names for the A/W variants would rename the store's methods.
#undef GetPrivateProfileString
#undef WritePrivateProfileString
#else
#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace vostrel {
namespace {

namespace fs = std::filesystem;

// Runs IniProfileStore on real files in a temporary directory of its own for each test, and judges
// it by the exact bytes and directory entries left behind. Tests seed a file with WriteBytes, act
// through the fixture's Get and Put, then compare using ReadBytes and Entries. Some wrap the same
// store in a TIniFile, which turns a refused write into an Error and keeps texts intact that the
// store alone would trim or unquote. Many tests are tables whose cases each take a NewDirectory,
// so that no file or leftover passes from one case to the next.
std::string ReadBytes(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// Binary mode keeps the line ends as given on Windows too. The ASSERT macro needs a void function
// and leaves only this one, so the calling test runs on after a failure.
void WriteBytes(const fs::path& path, const std::string& bytes) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << bytes;
    ASSERT_TRUE(file.good()) << path.string();
}

// UTF-16LE with its byte-order mark.
std::string Utf16Le(std::u16string_view text) {
    std::string bytes = "\xFF\xFE";
    for (const char16_t c : text) {
        // Low byte first: 配 is U+914D and becomes 4D 91. A character outside the basic plane
        // arrives as two surrogates and is written as two such pairs.
        bytes += static_cast<char>(c & 0xFF);
        bytes += static_cast<char>(c >> 8);
    }
    return bytes;
}

// A call of WritePrivateProfileString; nullptr where the call passes none.
struct Write {
    const char16_t* section;
    const char16_t* key;
    // The nulls select the operation: a null value deletes the key, a null key as well deletes the
    // section, and three nulls are a flush that changes nothing.
    const char16_t* value;
};

// Keeps the count the store returned beside the text, so that a test can check both.
struct Read {
    Text text;
    std::uint32_t count;
};

// Named like the test program, so that the cases' names contain "profile" natively as the
// one test of the program does under Wine.
class profile_store : public ::testing::Test {
protected:
    // The counter separates fixtures within one process and the clock reading separates processes,
    // so tests that run in parallel do not share a directory.
    void SetUp() override {
        static std::atomic<int> counter{0};
        const auto now = std::chrono::steady_clock::now().time_since_epoch().count();
        root_ = fs::temp_directory_path() /
                ("vostrel-profile-" + std::to_string(now) + "-" + std::to_string(counter++));
        fs::create_directories(root_);
        dir_ = NewDirectory();
    }

    // A test may stop while a directory is still locked, and remove_all could not empty it then.
    // The owner's bits are added to a directory before the iterator steps into it, so its contents
    // can be reached as well.
    void TearDown() override {
        std::error_code ignored;
        for (const auto& entry : fs::recursive_directory_iterator(root_, ignored))
            fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add, ignored);
        fs::remove_all(root_, ignored);
    }

    // A fresh empty directory (one per case of a table).
    fs::path NewDirectory() {
        // SetUp takes number 0 for dir_; the cases of a table get 1, 2 and so on.
        const fs::path directory = root_ / std::to_string(directories_++);
        fs::create_directories(directory);
        return directory;
    }

    static Text PathText(const fs::path& path) { return path.u16string(); }

    // The names in the directory, sorted.
    static std::vector<std::string> Entries(const fs::path& directory) {
        // The order of a directory_iterator is unspecified, so without the sort the comparisons
        // with fixed lists would depend on the file system.
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(directory)) {
            const std::u8string name = entry.path().filename().u8string();
            names.emplace_back(name.begin(), name.end());
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    // Reads through a buffer of the given size and checks that nothing beyond it, and
    // nothing beyond the terminating zero, was touched.
    Read Get(const char16_t* section, const char16_t* key, const char16_t* defaultValue,
             const fs::path& file, std::uint32_t size = 2048) {
        // Eight marked units follow the part the store is told about, so a write past the end
        // shows up as a changed mark instead of corrupting memory.
        constexpr char16_t kUntouched = u'#';
        std::vector<char16_t> buffer(size + 8, kUntouched);
        const std::uint32_t count = store_.GetPrivateProfileString(
            section, key, defaultValue, buffer.data(), size, PathText(file));
        // The count leaves out the terminating zero, so it stays below the size; for size 0 it
        // must be 0. With "Value" and size 5 the count is 4, buffer[4] is the zero, and units 5 to
        // 12 must still hold the mark.
        EXPECT_LT(count, std::max<std::uint32_t>(size, 1));
        if (size > 0) {
            EXPECT_EQ(buffer[count], u'\0');
        }
        // With size 0 the minimum makes this start at unit 0: not even a terminator may be
        // written.
        for (std::size_t i = std::min<std::size_t>(count + 1, size); i < buffer.size(); ++i)
            EXPECT_EQ(buffer[i], kUntouched) << "code unit " << i;
        return {Text(buffer.data(), std::min<std::size_t>(count, size)), count};
    }

    bool Put(const Write& write, const fs::path& file) {
        return store_.WritePrivateProfileString(write.section, write.key, write.value,
                                                PathText(file));
    }

    // One store serves all calls of a test, so whatever it keeps of a file between calls is put to
    // the test along with the results.
    IniProfileStore store_;
    fs::path root_;
    fs::path dir_;
    int directories_ = 0;
};

// ---- reading ----------------------------------------------------------------------------

constexpr char kSample[] =
    "; comment=1\n"
    "top=before any section\n"
    "[Settings]\n"
    "Name = Value  \n"
    "  Spaced Key\t=\t tabbed value\t\n"
    "Quoted=\"  keep spaces  \"\n"
    "Single='it''s'\n"
    "Mismatched=\"abc'\n"
    "Inner=a \"b\" c\n"
    "Lone=\"\n"
    "Eq=a=b=c\n"
    "Empty=\n"
    "NoEquals\n"
    "Dup=first\n"
    "Dup=second\n"
    ";Hidden=commented out\n"
    "#Hash=commented out\n"
    "[配置]\n"
    "热键1=113\n"
    "参数1=  中文文本  \n"
    "[ spaced section ]\n"
    "k=v\n"
    "[settings]\n"
    "Later=in a second section of the same name\n"
    "Dup=third\n";

// The sample spells one section as [Settings] and [settings], and lookups treat both as one: Later
// is found in the second part, while Dup gives "first" from the earlier part.
TEST_F(profile_store, ReadingRules) {
    const fs::path file = dir_ / "config.ini";
    WriteBytes(file, kSample);
    struct Case {
        const char* name;
        const char16_t* section;
        const char16_t* key;
        const char16_t* defaultValue;
        // Counts the terminating zero: "Value" needs 6, size 5 leaves "Valu", and size 1 leaves
        // room for the zero alone.
        std::uint32_t size;
        Text expected;
    };
    // A key that is present but empty, or has no equals sign, gives an empty text; the default is
    // only for a key or section that is not found. A default is trimmed and cut like a value, and
    // a null default counts as empty.
    const std::vector<Case> cases = {
        {"value trimmed", u"Settings", u"Name", u"dflt", 2048, u"Value"},
        {"names without regard to case", u"SETTINGS", u"name", u"dflt", 2048, u"Value"},
        {"names trimmed, tabs trimmed", u"Settings", u"spaced key", u"dflt", 2048, u"tabbed value"},
        {"double quotes removed", u"Settings", u"Quoted", u"dflt", 2048, u"  keep spaces  "},
        {"one pair of single quotes removed", u"Settings", u"Single", u"", 2048, u"it''s"},
        {"mismatched quotes kept", u"Settings", u"Mismatched", u"", 2048, u"\"abc'"},
        {"inner quotes kept", u"Settings", u"Inner", u"", 2048, u"a \"b\" c"},
        {"a lone quote kept", u"Settings", u"Lone", u"", 2048, u"\""},
        {"value runs from the first equals sign", u"Settings", u"Eq", u"", 2048, u"a=b=c"},
        {"empty value is not the default", u"Settings", u"Empty", u"dflt", 2048, u""},
        {"line without equals sign", u"Settings", u"NoEquals", u"dflt", 2048, u""},
        {"first of duplicate keys", u"Settings", u"Dup", u"", 2048, u"first"},
        {"key in a repeated section", u"settings", u"Later", u"", 2048,
         u"in a second section of the same name"},
        {"commented-out key", u"Settings", u"Hidden", u"dflt", 2048, u"dflt"},
        {"hash comment", u"Settings", u"Hash", u"dflt", 2048, u"dflt"},
        {"key before any section", u"Settings", u"top", u"dflt", 2048, u"dflt"},
        {"Chinese names", u"配置", u"热键1", u"", 2048, u"113"},
        {"Chinese value trimmed", u"配置", u"参数1", u"", 2048, u"中文文本"},
        {"section name trimmed", u"spaced section", u"k", u"", 2048, u"v"},
        {"caller's names trimmed", u" 配置\t", u" 热键1 ", u"", 2048, u"113"},
        {"key of another section", u"配置", u"Name", u"dflt", 2048, u"dflt"},
        {"missing key: default trimmed", u"配置", u"参数9", u"  padded default\t", 2048,
         u"padded default"},
        {"missing section", u"无", u"热键1", u"dflt", 2048, u"dflt"},
        {"no default", u"无", u"热键1", nullptr, 2048, u""},
        {"value that fills the buffer exactly", u"Settings", u"Name", u"", 6, u"Value"},
        {"value cut to size - 1", u"Settings", u"Name", u"", 5, u"Valu"},
        {"value cut to nothing", u"Settings", u"Name", u"", 1, u""},
        {"Chinese value cut", u"配置", u"参数1", u"", 3, u"中文"},
        {"default cut", u"无", u"热键1", u"default", 4, u"def"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Read read = Get(c.section, c.key, c.defaultValue, file, c.size);
        EXPECT_EQ(read.text, c.expected);
        // A cut value reports the length that was delivered, not the length it has in the file.
        EXPECT_EQ(read.count, c.expected.size());
    }
}

TEST_F(profile_store, ReadingOtherFilesAndForms) {
    struct Case {
        const char* name;
        std::optional<std::string> bytes;  // nullopt: no file
        const char16_t* section;
        const char16_t* key;
        Text expected;
    };
    // The row with invalid UTF-8 gives one replacement character for FF and one for C3. The
    // bracket after C3 is no continuation byte, so it must survive as a character of its own.
    const std::vector<Case> cases = {
        {"missing file gives the default", std::nullopt, u"配置", u"热键1", u"dflt"},
        {"CRLF lines", "[配置]\r\n热键1=1\r\n参数1=x\r\n", u"配置", u"参数1", u"x"},
        {"CR lines", "[配置]\r热键1=1\r参数1=x\r", u"配置", u"参数1", u"x"},
        {"last line without end", "[配置]\n参数1=last", u"配置", u"参数1", u"last"},
        {"UTF-8 with byte-order mark", "\xEF\xBB\xBF[配置]\n热键1=7\n", u"配置", u"热键1", u"7"},
        {"UTF-16LE", Utf16Le(u"[配置]\r\n参数1=\"中文 😀\"\r\n"), u"配置", u"参数1", u"中文 😀"},
        {"invalid UTF-8 becomes replacement characters",
         "[配置]\n参数1=a\xFF\xC3(\n热键1=2\n", u"配置", u"参数1", u"a\uFFFD\uFFFD("},
        {"invalid UTF-8 elsewhere does not hide keys", "\x80\xFE\n[配置]\n\xC0\xAF=1\n热键1=2\n",
         u"配置", u"热键1", u"2"},
        {"no section: nothing", "[配置]\n热键1=1\n", nullptr, u"热键1", u""},
        {"no key: nothing", "[配置]\n热键1=1\n", u"配置", nullptr, u""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A separate directory per case keeps the row without a file from finding the file of an
        // earlier row.
        const fs::path file = NewDirectory() / "config.ini";
        if (c.bytes) WriteBytes(file, *c.bytes);
        EXPECT_EQ(Get(c.section, c.key, u"dflt", file).text, c.expected);
    }

    // A directory of that name reads as no file.
    fs::create_directory(dir_ / "config.ini");
    EXPECT_EQ(Get(u"配置", u"热键1", u"dflt", dir_ / "config.ini").text, u"dflt");

    // A buffer of size 0 is not written at all.
    char16_t untouched = u'#';
    EXPECT_EQ(store_.GetPrivateProfileString(u"配置", u"热键1", u"dflt", &untouched, 0,
                                             PathText(dir_ / "none.ini")),
              0u);
    EXPECT_EQ(untouched, u'#');
}

// The first read lets the store keep a parsed copy. The outside write then replaces one digit by
// another, so neither the size nor, perhaps, the file's time gives the change away.
TEST_F(profile_store, ReadsSeeChangesMadeByOthersBetweenCalls) {
    const fs::path file = dir_ / "config.ini";
    ASSERT_TRUE(Put({u"配置", u"热键1", u"1"}, file));
    EXPECT_EQ(Get(u"配置", u"热键1", u"", file).text, u"1");
    // Same size, written at once: nothing but the contents tells them apart.
    WriteBytes(file, "[配置]\n热键1=2\n");
    EXPECT_EQ(Get(u"配置", u"热键1", u"", file).text, u"2");
    fs::remove(file);
    // The kept copy must go with the file: the answer is the default, not the "2" read before.
    EXPECT_EQ(Get(u"配置", u"热键1", u"gone", file).text, u"gone");
}

// ---- writing ----------------------------------------------------------------------------

TEST_F(profile_store, WritesChangeOnlyTheirLines) {
    struct Case {
        const char* name;
        std::optional<std::string> before;  // nullopt: no file
        // Run in order through the same store, so a later write works on the result of the earlier
        // ones.
        std::vector<Write> writes;
        std::string after;
    };
    // An added line takes the file's first line end, except where that would join with what
    // follows. In "[a]\rk=1\n\n" a lone CR after z=v would merge with the empty line's LF into one
    // CRLF and swallow that line, so CRLF is written. Deleting k from the same text would likewise
    // bring the header's CR up against that LF, so the header ends in LF instead. Before a CRLF
    // line the lone CR can stay.
    const std::vector<Case> cases = {
        {"new file: one header, keys in the order written",
         std::nullopt,
         {{u"配置", u"热键1", u"65"}, {u"配置", u"参数1", u"Edit1"},
          {u"配置", u"热键2", u"66"}, {u"配置", u"参数2", u"Edit2"},
          {u"配置", u"热键3", u"67"}, {u"配置", u"参数3", u"Edit3"},
          {u"配置", u"热键4", u"68"}, {u"配置", u"参数4", u"Edit4"},
          {u"配置", u"热键5", u"69"}, {u"配置", u"参数5", u"Edit5"}},
         "[配置]\n热键1=65\n参数1=Edit1\n热键2=66\n参数2=Edit2\n热键3=67\n参数3=Edit3\n"
         "热键4=68\n参数4=Edit4\n热键5=69\n参数5=Edit5\n"},
        {"key replaced in place, all else kept, CRLF kept",
         "; head\r\n[配置]\r\n  热键1 = 1 \r\n参数1=x\r\n\r\n; note\r\n[other]\r\n热键1=2\r\n",
         {{u"配置", u"热键1", u"113"}},
         "; head\r\n[配置]\r\n热键1=113\r\n参数1=x\r\n\r\n; note\r\n[other]\r\n热键1=2\r\n"},
        {"rewriting every key keeps the order of the file",
         "[配置]\n参数1=b\n热键1=a\n",
         {{u"配置", u"热键1", u"1"}, {u"配置", u"参数1", u"2"}},
         "[配置]\n参数1=2\n热键1=1\n"},
        {"replaced without regard to case, written as the caller spells it",
         "[Sec]\nKEY=1\n",
         {{u"sec", u"Key", u"2"}},
         "[Sec]\nKey=2\n"},
        {"first of duplicate keys replaced",
         "[a]\nx=1\nx=2\n",
         {{u"a", u"x", u"3"}},
         "[a]\nx=3\nx=2\n"},
        {"new key after the section's last key, before blank lines and comments",
         "[a]\nx=1\n\n; about b\n[b]\ny=2\n",
         {{u"a", u"z", u"3"}},
         "[a]\nx=1\nz=3\n\n; about b\n[b]\ny=2\n"},
        {"new key in a section without keys goes right after its header",
         "[a]\n; only a comment\n[b]\n",
         {{u"a", u"k", u"v"}},
         "[a]\nk=v\n; only a comment\n[b]\n"},
        {"new section at the end",
         "; head\n[a]\nx=1\n",
         {{u"配置", u"热键1", u"65"}},
         "; head\n[a]\nx=1\n[配置]\n热键1=65\n"},
        {"added lines end like the file's lines (CRLF)",
         "[a]\r\nx=1\r\n",
         {{u"a", u"y", u"2"}, {u"b", u"k", u"v"}},
         "[a]\r\nx=1\r\ny=2\r\n[b]\r\nk=v\r\n"},
        {"added lines end like the file's lines (CR)",
         "[a]\rx=1\r",
         {{u"a", u"y", u"2"}},
         "[a]\rx=1\ry=2\r"},
        {"a line added after a lone CR before an empty LF line: the empty line stays",
         "[a]\rk=1\n\n",
         {{u"a", u"z", u"v"}},
         "[a]\rk=1\nz=v\r\n\n"},
        {"a section added at the end of a file with mixed ends",
         "[a]\rk=1\r\n\n",
         {{u"b", u"x", u"1"}},
         "[a]\rk=1\r\n\n[b]\rx=1\r"},
        {"a key deleted between a lone CR and an empty LF line: the empty line stays",
         "[a]\rk=1\n\n",
         {{u"a", u"k", nullptr}},
         "[a]\n\n"},
        {"a key deleted between a lone CR and an empty CRLF line",
         "[a]\rk=1\r\n\r\nx=2\r",
         {{u"a", u"k", nullptr}},
         "[a]\r\r\nx=2\r"},
        {"UTF-16LE: a line added after a lone CR before an empty LF line",
         Utf16Le(u"[a]\rk=1\n\n"),
         {{u"a", u"z", u"v"}},
         Utf16Le(u"[a]\rk=1\nz=v\r\n\n")},
        {"a last line without end gets one when a line follows",
         "[a]\r\nx=1",
         {{u"a", u"y", u"2"}},
         "[a]\r\nx=1\r\ny=2\r\n"},
        {"a last line without end replaced in place stays without",
         "[a]\nx=1",
         {{u"a", u"x", u"5"}},
         "[a]\nx=5"},
        {"empty file",
         "",
         {{u"a", u"k", u"v"}},
         "[a]\nk=v\n"},
        {"keys before any section are not the section's",
         "x=0\n[a]\nx=1\n",
         {{u"a", u"x", u"2"}},
         "x=0\n[a]\nx=2\n"},
        {"names trimmed, value written as given",
         "[a]\n",
         {{u" a ", u"\tk ", u" spaced \"value\" "}},
         "[a]\nk= spaced \"value\" \n"},
        {"key deleted",
         "[a]\r\nx=1\r\ny=2\r\n",
         {{u"a", u"X", nullptr}},
         "[a]\r\ny=2\r\n"},
        {"deleting a missing key changes nothing",
         "[a]\nx=1",
         {{u"a", u"y", nullptr}, {u"b", u"y", nullptr}},
         "[a]\nx=1"},
        {"section deleted with all its lines, every section of that name",
         "; head\n[a]\nx=1\n; about a\n[b]\ny=2\n[A]\nz=3\n",
         {{u"a", nullptr, nullptr}},
         "; head\n[b]\ny=2\n"},
        {"flush changes nothing",
         "[a]\nx = 1\n",
         {{nullptr, nullptr, nullptr}},
         "[a]\nx = 1\n"},
        {"UTF-8 with byte-order mark written back with it",
         "\xEF\xBB\xBF[配置]\n热键1=1\n",
         {{u"配置", u"参数1", u"中文"}},
         "\xEF\xBB\xBF[配置]\n热键1=1\n参数1=中文\n"},
        {"UTF-16LE written back in UTF-16LE",
         Utf16Le(u"; 注释\r\n[配置]\r\n热键1=1\r\n"),
         {{u"配置", u"参数1", u"中文 😀"}, {u"配置", u"热键1", u"2"}},
         Utf16Le(u"; 注释\r\n[配置]\r\n热键1=2\r\n参数1=中文 😀\r\n")},
        {"UTF-16LE file with a mark only",
         Utf16Le(u""),
         {{u"配置", u"热键1", u"1"}},
         Utf16Le(u"[配置]\n热键1=1\n")},
        {"invalid UTF-8 in untouched lines kept byte for byte",
         "\x80\xFE junk\n[配置]\n参数1=a\xFF\xC3(\n热键1=1\n\xC0\xAF=\xED\xA0\x80\n",
         {{u"配置", u"热键1", u"2"}, {u"配置", u"新", u"x"}},
         "\x80\xFE junk\n[配置]\n参数1=a\xFF\xC3(\n热键1=2\n\xC0\xAF=\xED\xA0\x80\n新=x\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path directory = NewDirectory();
        const fs::path file = directory / "config.ini";
        if (c.before) WriteBytes(file, *c.before);
        for (const Write& write : c.writes) EXPECT_TRUE(Put(write, file));
        EXPECT_EQ(ReadBytes(file), c.after);
        // The new contents go through a temporary file in the same directory; after a successful
        // write nothing of it may remain.
        EXPECT_EQ(Entries(directory), std::vector<std::string>{"config.ini"});
    }
}

// Flushing, or deleting from a file that does not exist, counts as success, since the wanted state
// already holds; it must not leave an empty file behind.
TEST_F(profile_store, WritesThatChangeNothingCreateNoFile) {
    const fs::path file = dir_ / "config.ini";
    EXPECT_TRUE(Put({nullptr, nullptr, nullptr}, file));
    EXPECT_TRUE(Put({u"配置", u"热键1", nullptr}, file));
    EXPECT_TRUE(Put({u"配置", nullptr, nullptr}, file));
    EXPECT_TRUE(Entries(dir_).empty());
}

TEST_F(profile_store, RefusesWhatTheFileCannotHold) {
    const std::string original = "[配置]\n热键1=1\n";
    // Written as they are, these would read back as something else: a line break ends the value
    // and can start a section of its own, "a=b" would become key "a", and "[x]", ";x" and "#x"
    // would become a header or comments. A blank key or an empty or null section leaves nothing to
    // file the value under.
    const std::vector<Write> refused = {
        {u"配置", u"参数1", u"line\nbreak"},
        {u"配置", u"参数1", u"line\rbreak"},
        {u"配置", u"参数1", u"line\r\nbreak"},
        {u"配置", u"参数1", u"\n[配置]\n热键1=9"},
        {u"配置", u"热键1", u"trailing\n"},
        {u"配置", u"参数\n1", u"x"},
        {u"配\r置", u"参数1", u"x"},
        {u"配置\n", nullptr, nullptr},
        {u"配置", u"a=b", u"x"},
        {u"配置", u"[x]", u"x"},
        {u"配置", u";x", u"x"},
        {u"配置", u"#x", u"x"},
        {u"配置", u"  ", u"x"},
        {u"", u"k", u"x"},
        {nullptr, u"k", u"x"},
    };
    const fs::path file = dir_ / "config.ini";
    WriteBytes(file, original);
    for (std::size_t i = 0; i < refused.size(); ++i) {
        // The rows have no names, so the index tells which one failed.
        SCOPED_TRACE(i);
        EXPECT_FALSE(Put(refused[i], file));
        EXPECT_EQ(ReadBytes(file), original);
    }
    // Nor is a new file started for them.
    EXPECT_FALSE(Put({u"配置", u"参数1", u"a\nb"}, dir_ / "new.ini"));
    // The refusal has to come before a file is created, so new.ini must not appear here.
    EXPECT_EQ(Entries(dir_), std::vector<std::string>{"config.ini"});
}

// Places where the system refuses the file, whoever runs the tests (permission bits do
// not stop root).
TEST_F(profile_store, RefusedWritesReportTheFullPath) {
    WriteBytes(dir_ / "plain.txt", "not a directory");
    fs::create_directory(dir_ / "folder.ini");
    struct Case {
        const char* name;
        fs::path file;
    };
    // The second row needs a folder made first, which must fail as cleanly as the write itself:
    // the entries compared below show that nothing was added on the way.
    const std::vector<Case> cases = {
        {"parent is a regular file", dir_ / "plain.txt" / "config.ini"},
        {"a folder to create below a regular file", dir_ / "plain.txt" / "sub" / "config.ini"},
        {"the name is a directory", dir_ / "folder.ini"},
    };
    const std::vector<std::string> before = Entries(dir_);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The store reports a refusal only as false. TIniFile, tried next on the same path, must
        // turn that into an Error that carries the whole path.
        EXPECT_FALSE(Put({u"配置", u"热键1", u"65"}, c.file));
        TIniFile ini(store_, PathText(c.file));
        try {
            ini.WriteInteger(kSettingsSection, u"热键1", 65);
            ADD_FAILURE() << "no error";
        } catch (const Error& error) {
            EXPECT_EQ(error.Message(), u"Unable to write to " + PathText(c.file));
        }
        EXPECT_EQ(Entries(dir_), before);
        EXPECT_EQ(ReadBytes(dir_ / "plain.txt"), "not a directory");
    }
    EXPECT_TRUE(fs::is_empty(dir_ / "folder.ini"));
}

// A new file's missing folders are made, private to the user; folders that exist keep
// their permissions.
TEST_F(profile_store, MissingFoldersOfANewFileAreCreatedPrivate) {
    const fs::path outer = dir_ / "home 用户";
    const fs::path file = outer / ".config" / "vostrel" / "config.ini";
    fs::create_directory(outer);
    // Group access is given on purpose: if the store tightened every folder on the path and not
    // just those it makes, the check of outer below would notice.
    fs::permissions(outer, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
    EXPECT_TRUE(Put({u"配置", u"热键1", u"65"}, file));
    EXPECT_EQ(ReadBytes(file), "[配置]\n热键1=65\n");
    EXPECT_EQ(Entries(file.parent_path()), std::vector<std::string>{"config.ini"});
#ifndef _WIN32
    // Two levels are missing, .config and vostrel, and both must be private, not only the
    // innermost.
    EXPECT_EQ(fs::status(outer / ".config").permissions(), fs::perms::owner_all);
    EXPECT_EQ(fs::status(file.parent_path()).permissions(), fs::perms::owner_all);
    EXPECT_EQ(fs::status(outer).permissions(),
              fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
#endif
    // Reading never creates anything.
    TIniFile ini(store_, PathText(dir_ / "other" / "config.ini"));
    // The default comes back although not even the folder exists, and asking must not create it.
    EXPECT_EQ(ini.ReadInteger(kSettingsSection, u"热键1", 7), 7);
    EXPECT_FALSE(fs::exists(dir_ / "other"));
}

// What an unprivileged user's write reports, as flags; kCannotTell when permission bits
// do not stop this user.
constexpr int kCannotTell = 64;

// Runs the check as an unprivileged user: root ignores permission bits, so a test run
// as root tries the write in a child process that gave up its privileges.
template <typename Check>
int AsUnprivilegedUser(Check check) {
#ifdef _WIN32
    return check();
#else
    // Permission bits already bind an ordinary user, so the check runs in this process and no
    // child is needed.
    if (::geteuid() != 0) return check();
    const pid_t child = ::fork();
    if (child == 0) {
        constexpr unsigned kNobody = 65534;
        // The group goes first: once the user id is given up, the process may no longer change its
        // group. The child leaves by _exit, so it neither runs the test program's exit handlers
        // nor flushes output buffers copied from the parent.
        if (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) ::_exit(kCannotTell);
        ::_exit(check());
    }
    int status = 0;
    // Without a child, or without its status, there is no verdict, and the case counts as
    // undecided rather than failed.
    if (child < 0 || ::waitpid(child, &status, 0) != child) return kCannotTell;
    // A child killed by a signal gives 128, which is neither 0 nor kCannotTell, so the case fails.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
#endif
}

TEST_F(profile_store, FilesThePermissionsProtectAreNotReplaced) {
    using fs::perms;
    struct Case {
        const char* name;
        perms directory;
        perms file;
    };
    const std::vector<Case> cases = {
        {"read-only file", perms::all, perms::owner_read | perms::group_read | perms::others_read},
#ifndef _WIN32  // a directory's read-only attribute does not stop Windows from adding files
        {"read-only directory", perms::owner_read | perms::owner_exec | perms::group_read |
                                    perms::group_exec | perms::others_read | perms::others_exec,
         perms::all & ~(perms::owner_exec | perms::group_exec | perms::others_exec)},
        // Replacing it would lose the keys that could not be read.
        {"unreadable file", perms::all, perms::owner_write | perms::group_write | perms::others_write},
#endif
    };
    const std::string original = "[配置]\n热键1=65\n参数1=x\n";
    std::size_t untold = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path directory = NewDirectory();
        const fs::path file = directory / "config.ini";
        WriteBytes(file, original);
        fs::permissions(file, c.file);
        fs::permissions(directory, c.directory);
        // As root this runs in a child process, where a failed expectation would be lost to the
        // parent. It therefore reports through the returned number alone.
        const int failures = AsUnprivilegedUser([&] {
            const fs::path probe = directory / "probe";
            // If the file can be read and appended to and the directory takes a new entry, the
            // bits stop nothing for this user and the case proves nothing. Opening to append
            // leaves the contents as they are.
            if (std::ifstream(file) && std::ofstream(file, std::ios::app) && std::ofstream(probe)) {
                fs::remove(probe);
                return kCannotTell;
            }
            // One bit per failed check, so a single number names them all: 5 means that the same
            // value was written and a key was deleted. All six bits add up to 63, so the result
            // cannot be mistaken for kCannotTell, 64, and fits into an exit status.
            int flags = 0;
            // The same value again is refused too: the start-up save rewrites what it read.
            if (Put({u"配置", u"热键1", u"65"}, file)) flags |= 1;
            if (Put({u"配置", u"新", u"x"}, file)) flags |= 2;
            if (Put({u"配置", u"参数1", nullptr}, file)) flags |= 4;
            TIniFile ini(store_, PathText(file));
            try {
                ini.WriteString(kSettingsSection, u"参数1", u"y");
                flags |= 8;
            } catch (const Error& error) {
                if (error.Message() != u"Unable to write to " + PathText(file)) flags |= 16;
            }
            // It still reads, where it can be read.
            if (std::ifstream(file) && ini.ReadInteger(kSettingsSection, u"热键1", 0) != 65)
                flags |= 32;
            return flags;
        });
        fs::permissions(directory, perms::all);
        if (failures == kCannotTell) {
            ++untold;
            continue;
        }
        EXPECT_EQ(failures, 0) << "1: same value written, 2: new key written, 4: key deleted, "
                                  "8: no error from TIniFile, 16: wrong message, 32: unreadable";
        EXPECT_EQ(ReadBytes(file), original);
        EXPECT_EQ(Entries(directory), std::vector<std::string>{"config.ini"});
    }
    // The test is skipped only if no case could be judged; one judged case is enough for the
    // result to stand.
    if (untold == cases.size()) GTEST_SKIP() << "permission bits do not stop this user's writes";
}

#ifdef _WIN32
// Another program holds the file open without letting it be replaced: the new contents
// are ready, but the rename fails.
TEST_F(profile_store, FailedReplacementLeavesTheOriginal) {
    const fs::path file = dir_ / "config.ini";
    const std::string original = "[配置]\r\n热键1=65\r\n";
    WriteBytes(file, original);
    // Sharing for reading and writing lets the store read the file, but FILE_SHARE_DELETE is left
    // out, and without it Windows refuses to rename another file over this one.
    const HANDLE held = ::CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    const bool written = Put({u"配置", u"热键1", u"66"}, file);
    ::CloseHandle(held);
    EXPECT_FALSE(written);
    EXPECT_EQ(ReadBytes(file), original);
    // The temporary file must be cleared away after the failure too.
    EXPECT_EQ(Entries(dir_), std::vector<std::string>{"config.ini"});
}
#else
// The file-size limit makes writing the new contents fail after the temporary file was
// created, even for root.
TEST_F(profile_store, FailedReplacementLeavesTheOriginal) {
    const fs::path file = dir_ / "config.ini";
    const std::string original = "[配置]\n热键1=65\n";
    WriteBytes(file, original);
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    rlimit limited = saved;
    // The original takes 20 bytes and fits the limit; with the added line of 109 bytes the new
    // contents reach 129 and do not.
    limited.rlim_cur = 64;
    // Going over the limit raises SIGXFSZ, which by default ends the process. Ignored, it lets the
    // write fail with an error the store can report. It is set before the limit and put back after
    // it, so there is no moment with the limit on and the signal deadly.
    const auto previous = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
    const bool written = Put({u"配置", u"参数1", std::u16string(100, u'x').c_str()}, file);
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous);
    // Checked only after the limit is lifted, since it applies to the whole process and would also
    // hit a report that GoogleTest writes to a file.
    EXPECT_FALSE(written);
    EXPECT_EQ(ReadBytes(file), original);
    EXPECT_EQ(Entries(dir_), std::vector<std::string>{"config.ini"});
}

// A write puts a new file in the place of the old one, so the old mode has to be carried over;
// otherwise a private settings file could become readable to others, or a shared one closed.
TEST_F(profile_store, ReplacedFileKeepsItsPermissions) {
    const fs::path file = dir_ / "config.ini";
    WriteBytes(file, "[配置]\n");
    const auto mode = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read;
    fs::permissions(file, mode);
    ASSERT_TRUE(Put({u"配置", u"热键1", u"65"}, file));
    EXPECT_EQ(fs::status(file).permissions(), mode);

    // A new file gets what any new file gets.
    WriteBytes(dir_ / "reference", "");
    ASSERT_TRUE(Put({u"配置", u"热键1", u"65"}, dir_ / "new.ini"));
    // The reference comes from a plain ofstream, so the process's umask shapes both modes and the
    // test need not know it. A temporary file's private mode left in place would show here.
    EXPECT_EQ(fs::status(dir_ / "new.ini").permissions(),
              fs::status(dir_ / "reference").permissions());
}

// Nothing but a regular file is read or replaced, and opening one never waits: a named
// pipe without a writer, a device, a directory.
TEST_F(profile_store, EntriesThatAreNoRegularFileReadAsAbsentAndAreNotReplaced) {
    struct Case {
        const char* name;
        void (*make)(const fs::path&);
    };
    // Each entry catches a different mistake: opening a pipe without a writer can block for good,
    // /dev/zero never ends, and /dev/null would swallow a write and look like success.
    const std::vector<Case> cases = {
        {"named pipe", [](const fs::path& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0); }},
        {"link to /dev/zero", [](const fs::path& path) { fs::create_symlink("/dev/zero", path); }},
        {"link to /dev/null", [](const fs::path& path) { fs::create_symlink("/dev/null", path); }},
        {"directory", [](const fs::path& path) { fs::create_directory(path); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path directory = NewDirectory();
        const fs::path file = directory / "config.ini";
        c.make(file);
        EXPECT_EQ(Get(u"配置", u"热键1", u"default", file).text, u"default");
        EXPECT_FALSE(Put({u"配置", u"热键1", u"65"}, file));
        // Deleting a key from a file that does not exist succeeds, but here something does exist
        // that the store cannot handle, so the same call has to fail.
        EXPECT_FALSE(Put({u"配置", u"热键1", nullptr}, file));
        TIniFile ini(store_, PathText(file));
        EXPECT_EQ(ini.ReadString(kSettingsSection, u"参数1", u"absent"), u"absent");
        try {
            ini.WriteString(kSettingsSection, u"参数1", u"y");
            ADD_FAILURE() << "written";
        } catch (const Error& error) {
            EXPECT_EQ(error.Message(), u"Unable to write to " + PathText(file));
        }
        // Looks at the entry itself and does not follow links, so a link that had been replaced by
        // a regular file would be noticed.
        const fs::file_status status = fs::symlink_status(file);
        EXPECT_NE(status.type(), fs::file_type::regular);
        EXPECT_EQ(Entries(directory), std::vector<std::string>{"config.ini"});
    }
}

// A write killed before its rename leaves its temporary file: the next use of the file
// removes it, and only names of that form.
TEST_F(profile_store, LeftoverTemporaryFilesAreRemovedAndNothingElse) {
    const fs::path file = dir_ / "config.ini";
    WriteBytes(file, "[配置]\n热键1=65\n");
    // The form is the file's own name, a dot, twelve lower-case hexadecimal digits and ".tmp". The
    // names in the next list each miss it by one point: capitals, eleven or thirteen digits, a
    // trailing character, another file's name, no digits.
    const std::vector<std::string> ours = {"config.ini.0123456789ab.tmp", "config.ini.ffffffffffff.tmp"};
    const std::vector<std::string> others = {
        "config.ini.0123456789AB.tmp", "config.ini.0123456789a.tmp", "config.ini.0123456789abc.tmp",
        "config.ini.0123456789ab.tmp~", "other.ini.0123456789ab.tmp", "config.ini.tmp", "config.ini.bak"};
    for (const auto& name : ours) WriteBytes(dir_ / name, "[配置]\n热键1=");
    for (const auto& name : others) WriteBytes(dir_ / name, "keep");
    fs::create_directory(dir_ / "config.ini.aaaaaaaaaaaa.tmp");  // not a file: kept
    // A plain read is enough to trigger the clean-up, and it gives the value of the real file, not
    // of a half-written leftover.
    EXPECT_EQ(Get(u"配置", u"热键1", u"", file).text, u"65");
    std::vector<std::string> expected = others;
    expected.push_back("config.ini");
    expected.push_back("config.ini.aaaaaaaaaaaa.tmp");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(Entries(dir_), expected);
}

// The parsed file is kept, but a change by another program is seen at once, even one
// that keeps the size and comes within the same tick of the file's clock.
TEST_F(profile_store, ChangesInPlaceAreSeenAtOnce) {
    const fs::path file = dir_ / "config.ini";
    for (char c = 'a'; c <= 'z'; ++c) {
        {
            // Only the first round truncates, which also creates the file, as opening for both
            // reading and writing needs an existing one otherwise. Later rounds overwrite the same
            // bytes in place, so file and size stay the same. The inner block closes the stream,
            // so the bytes are out before the read.
            std::fstream inPlace(file, std::ios::in | std::ios::out | std::ios::binary |
                                           (c == 'a' ? std::ios::trunc : std::ios::openmode{}));
            inPlace << "[配置]\n参数1=" << c << "\n";
        }
        EXPECT_EQ(Get(u"配置", u"参数1", u"", file).text, Text(1, static_cast<char16_t>(c)));
        // Adding and deleting a second key makes the store write the file itself, and the contents
        // end up as they were. The next outside change thus meets a state the store has just
        // produced, and must still be seen.
        ASSERT_TRUE(Put({u"配置", u"参数2", u"x"}, file));
        ASSERT_TRUE(Put({u"配置", u"参数2", nullptr}, file));
    }
}

// A value written again as it is leaves the file alone (the start-up save rewrites
// what it read): the same bytes, the same file.
TEST_F(profile_store, WritingTheSameValueAgainLeavesTheFileAlone) {
    const fs::path file = dir_ / "config.ini";
    WriteBytes(file, "[配置]\n热键1=65\n");
    const auto before = fs::last_write_time(file);
    struct stat info {};
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    ASSERT_TRUE(Put({u"配置", u"热键1", u"65"}, file));
    struct stat after {};
    ASSERT_EQ(::stat(file.c_str(), &after), 0);
    // A replacement through a rename would give another inode, a rewrite in place another time;
    // together the two checks rule out both.
    EXPECT_EQ(after.st_ino, info.st_ino);
    EXPECT_EQ(fs::last_write_time(file), before);
    EXPECT_EQ(Entries(dir_), std::vector<std::string>{"config.ini"});
}

TEST_F(profile_store, WritesThroughALinkReplaceItsTarget) {
    const fs::path target = dir_ / "real.ini";
    const fs::path link = dir_ / "config.ini";
    WriteBytes(target, "[配置]\n热键1=1\n");
    // The target is given relative to the link's own directory, not to the directory the tests run
    // in, so the store has to resolve it from there.
    fs::create_symlink("real.ini", link);
    ASSERT_TRUE(Put({u"配置", u"热键1", u"2"}, link));
    // Renaming onto the link's path would put a regular file in place of the link and leave
    // real.ini with the old value.
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(link)));
    EXPECT_EQ(ReadBytes(target), "[配置]\n热键1=2\n");
    EXPECT_EQ(Entries(dir_), (std::vector<std::string>{"config.ini", "real.ini"}));
}
#endif

// Found by fuzzing: in UTF-16, an odd byte at the end of the file is no character; a line
// added after it used to start one byte off, so that it read back as other characters.
TEST_F(profile_store, LinesAddedAfterAnOddByteOfAUtf16FileReadBack) {
    struct Case {
        const char* name;
        std::string before;
        std::string after;
    };
    // Where lines are added after the stray byte it is dropped, so that the new units start at an
    // even offset. Where the line goes in before it, the byte is kept. In the last row 0D is only
    // half a unit and no line end, so the file counts as having none and gets LF.
    const std::vector<Case> cases = {
        {"last line with a stray byte", Utf16Le(u"[配置]\r\n参数1=a") + "\x41",
         Utf16Le(u"[配置]\r\n参数1=a\r\n热键3=65\r\n")},
        {"nothing but the stray byte after the last end", Utf16Le(u"x\r\n") + "\x41",
         Utf16Le(u"x\r\n[配置]\r\n热键3=65\r\n")},
        {"added before it: it stays at the end", Utf16Le(u"[配置]\r\n") + "\x41",
         Utf16Le(u"[配置]\r\n热键3=65\r\n") + "\x41"},
        {"no section yet", Utf16Le(u"x") + "\x0D", Utf16Le(u"x\n[配置]\n热键3=65\n")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path file = NewDirectory() / "config.ini";
        WriteBytes(file, c.before);
        ASSERT_TRUE(Put({u"配置", u"热键3", u"65"}, file));
        EXPECT_EQ(ReadBytes(file), c.after);
        // The bytes alone might match a wrong expectation; reading the key back shows that the
        // added line is aligned.
        EXPECT_EQ(Get(u"配置", u"热键3", u"", file).text, u"65");
    }
}

// ---- under the core's settings file -------------------------------------------------------

TEST_F(profile_store, TextsReadBackExactlyThroughTIniFile) {
    Text long3000;
    while (long3000.size() < 3000) long3000 += u"长文本 with ASCII, \"quotes\" and 'more' ";
    // Cut to exactly 3000 units, more than the 2048 that Get uses by default, so the text also
    // tests whether TIniFile copes with a long value.
    long3000.resize(3000);
    struct Case {
        const char* name;
        Text text;
    };
    // The store trims blanks and removes one pair of quotes when it reads, so TIniFile has to add
    // a pair where a text would suffer. A text already in quotes needs a second pair around its
    // own, or it would come back without them.
    const std::vector<Case> cases = {
        {"plain", u"plain text"},
        {"leading spaces", u"   three spaces"},
        {"trailing spaces", u"trailing  "},
        {"tabs around", u"\tinside\t"},
        {"double quotes around", u"\"quoted\""},
        {"single quotes around", u"'single'"},
        {"quote at one end", u"\"open"},
        {"lone quote", u"\""},
        {"spaces and quotes", u" \" mixed ' "},
        {"ideographic spaces", u"\u3000全角空格\u3000"},
        {"Chinese", u"中文文本，标点！"},
        {"looks like a section and a key", u"[配置]=热键1"},
        {"looks like a comment", u"; not a comment"},
        {"empty", u""},
        {"supplementary characters", u"😀 emoji 𠀀"},
        {"3000 characters", long3000},
    };
    const fs::path file = dir_ / "config.ini";
    const auto key = [](std::size_t i) { return u"参数" + DecimalText(static_cast<std::uint32_t>(i + 1)); };
    {
        TIniFile ini(store_, PathText(file));
        for (std::size_t i = 0; i < cases.size(); ++i) ini.WriteString(kSettingsSection, key(i), cases[i].text);
        ini.WriteInteger(kSettingsSection, u"热键1", 65535);
    }
    // A second object reads the values, so they must come through the store and not from anything
    // the first object remembered.
    TIniFile ini(store_, PathText(file));
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        EXPECT_EQ(ini.ReadString(kSettingsSection, key(i), u"default"), cases[i].text);
    }
    EXPECT_EQ(ini.ReadInteger(kSettingsSection, u"热键1", 0), 65535);
    EXPECT_EQ(Entries(dir_), std::vector<std::string>{"config.ini"});

    // Rewriting every value leaves the file as it was.
    const std::string bytes = ReadBytes(file);
    // The quoting has to give the same form each time: a pair added anew at every save would make
    // the values grow.
    for (std::size_t i = 0; i < cases.size(); ++i) ini.WriteString(kSettingsSection, key(i), cases[i].text);
    EXPECT_EQ(ReadBytes(file), bytes);
}

TEST_F(profile_store, TIniFileKeepsAUtf16FileInUtf16) {
    const fs::path file = dir_ / "config.ini";
    WriteBytes(file, Utf16Le(u"[配置]\r\n热键1=0x71\r\n参数1=旧\r\n"));
    {
        TIniFile ini(store_, PathText(file));
        // Hexadecimal is accepted on reading, 0x71 being 113, but the write below stores the
        // number in decimal.
        EXPECT_EQ(ini.ReadInteger(kSettingsSection, u"热键1", 0), 0x71);
        ini.WriteInteger(kSettingsSection, u"热键1", 113);
        ini.WriteString(kSettingsSection, u"参数1", u" 新 ");
    }
    // The blanks around 新 bring the added quotes into the file, while the encoding and the CRLF
    // ends stay as they were found.
    EXPECT_EQ(ReadBytes(file), Utf16Le(u"[配置]\r\n热键1=113\r\n参数1=\" 新 \"\r\n"));
}

}  // namespace
}  // namespace vostrel
