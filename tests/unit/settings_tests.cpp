// The settings file: integer syntax, where the file lives, whether it exists, and how
// values travel through the profile service.
#include <gtest/gtest.h>

#include "fakes.h"
#include "core/settings.h"

namespace vostrel::testing {
namespace {

using Calls = std::vector<std::string>;

// A row pairs a text with its result; an empty optional means the text is rejected, which is not
// the same as a valid 0.
struct ParseCase {
    const char16_t* text;
    std::optional<std::int32_t> value;
};

// GoogleTest finds this function by argument-dependent lookup, so it has to stay in the namespace
// of ParseCase. It makes a failing row print its text instead of raw bytes.
void PrintTo(const ParseCase& c, std::ostream* out) { *out << '"' << ToUtf8(c.text) << '"'; }

class ProfileInteger : public ::testing::TestWithParam<ParseCase> {};

// The comparison is between optionals, so "0" must give a value of 0 while an empty text must give
// no value. A parser that returned 0 for bad input would fail here.
TEST_P(ProfileInteger, Parses) {
    const ParseCase c = GetParam();
    EXPECT_EQ(ParseProfileInteger(c.text), c.value) << ToUtf8(c.text);
}

// Decimal numbers must fit a signed 32-bit integer, but hexadecimal ones fill the 32-bit pattern:
// 2147483648 is rejected while 0x80000000 gives INT32_MIN. The sign is applied after that, so
// -0xFFFFFFFF is the negation of -1, which is 1. Leading spaces are skipped, but a leading tab or
// a trailing space rejects the text. The index starts each generated name because GoogleTest needs
// unique names within a suite.
INSTANTIATE_TEST_SUITE_P(Table, ProfileInteger, ::testing::Values(
    // decimal, spaces and sign
    ParseCase{u"113", 113}, ParseCase{u"0", 0}, ParseCase{u"00065", 65}, ParseCase{u"   65", 65},
    ParseCase{u"+65", 65}, ParseCase{u"-65", -65}, ParseCase{u"  -0", 0},
    ParseCase{u"2147483647", 2147483647}, ParseCase{u"-2147483648", INT32_MIN},
    ParseCase{u"2147483648", std::nullopt}, ParseCase{u"-2147483649", std::nullopt},
    ParseCase{u"4294967295", std::nullopt}, ParseCase{u"99999999999999999999", std::nullopt},
    ParseCase{u"65649", 65649},
    // hexadecimal prefixes
    ParseCase{u"0x71", 0x71}, ParseCase{u"0X71", 0x71}, ParseCase{u"x71", 0x71}, ParseCase{u"X71", 0x71},
    ParseCase{u"$71", 0x71}, ParseCase{u"$aBcD", 0xABCD}, ParseCase{u" -$10", -16}, ParseCase{u"+0x10", 16},
    ParseCase{u"0x7FFFFFFF", 0x7FFFFFFF}, ParseCase{u"0x80000000", INT32_MIN}, ParseCase{u"0xFFFFFFFF", -1},
    ParseCase{u"-0xFFFFFFFF", 1}, ParseCase{u"0x000000000071", 0x71},  // leading zeros are not significant
    ParseCase{u"0x100000000", std::nullopt},                          // nine significant digits
    ParseCase{u"0x", std::nullopt}, ParseCase{u"$", std::nullopt}, ParseCase{u"0xG1", std::nullopt},
    ParseCase{u"00x71", std::nullopt},
    // nothing else is allowed anywhere
    ParseCase{u"", std::nullopt}, ParseCase{u"   ", std::nullopt}, ParseCase{u"-", std::nullopt},
    ParseCase{u"abc", std::nullopt}, ParseCase{u"113x", std::nullopt}, ParseCase{u"113 ", std::nullopt},
    ParseCase{u"\t113", std::nullopt}, ParseCase{u"1 13", std::nullopt}, ParseCase{u"+-1", std::nullopt},
    ParseCase{u"- 1", std::nullopt}, ParseCase{u"１１３", std::nullopt} /* full-width digits */),
    [](const auto& param) { return std::to_string(param.index) + "_" + CaseName(ToUtf8(param.param.text)); });

// The folder part runs up to and including the last delimiter, and config.ini replaces the rest. A
// colon counts as a delimiter too: C:vostrel.exe becomes C:config.ini, with no backslash added,
// since that would turn a drive-relative path into one at the root.
TEST(SettingsPath, IsTheExecutablesDirectoryWithItsSeparator) {
    const std::pair<Text, Text> cases[] = {
        {u"C:\\Tools\\Vostrel\\vostrel.exe", u"C:\\Tools\\Vostrel\\config.ini"},
        {u"C:vostrel.exe", u"C:config.ini"},
        {u"\\\\server\\share\\v.exe", u"\\\\server\\share\\config.ini"},
        {u"vostrel.exe", u"config.ini"},
    };
    for (const auto& [exe, expected] : cases) {
        CallLog log;
        FakeModule module(&log);
        FakeFiles files(log);
        module.fileName = exe;
        EXPECT_EQ(PortableSettingsPath(module), expected) << ToUtf8(exe);
        // Without a user configuration folder (Windows) that is the answer, whatever the
        // file system would say: nothing is asked of it.
        files.writable = false;
        // Clearing here leaves only the calls that SettingsPath makes itself, so the list below is
        // exact.
        log.Clear();
        EXPECT_EQ(SettingsPath(module, files), expected) << ToUtf8(exe);
        // The list holds just the three questions to the module, in order. A GetFileAttributes or
        // CanCreateFilesIn entry would make the comparison fail.
        EXPECT_EQ(log.calls, (Calls{"ModuleFileName", "UserConfigFolder", "MayKeepSettingsBesideItself"}))
            << ToUtf8(exe);
    }
}

// The rule on Linux: beside the executable when a config.ini is there or the folder takes
// new files, else in the user's configuration folder; always there for the program that a
// package installs, even when root (who may write to /usr/bin) starts it.
TEST(SettingsPath, BesideTheExecutableOrInTheUsersConfigurationFolder) {
    // Each row sets the answers of the fakes and gives both the chosen path and the full list of
    // calls. Comparing the calls catches a question asked too often, too early or without need,
    // even when the path comes out right.
    struct Case {
        const char* name;
        const char16_t* exe;
        const char16_t* userFolder;
        FileAttributes beside;  // the existence test's view of config.ini beside the exe
        bool writable;          // the exe's folder takes new files
        bool packaged;          // installed by a package
        const char16_t* expected;
        Calls calls;
    };
    // The members are whether the query succeeded, the attribute bits and the error code. A
    // directory also answers with success, so the code under test has to look at the bits to tell
    // it from a file.
    const FileAttributes file{true, 0x20, 0};
    const FileAttributes missing{false, 0, kErrorFileNotFound};
    const FileAttributes directory{true, kFileAttributeDirectory, 0};
    // These three calls open the list of every row. Rows that expect nothing more are decided
    // without touching the file system.
    const Calls asked{"ModuleFileName", "UserConfigFolder", "MayKeepSettingsBesideItself"};
    // Works on a copy, so asked stays unchanged for the rows that use it alone.
    const auto then = [&asked](std::initializer_list<const char*> more) {
        Calls calls = asked;
        calls.insert(calls.end(), more.begin(), more.end());
        return calls;
    };
    // The folder is tested for new files only after no config.ini file was found beside the
    // executable. When one is found, the existence test settles the matter and the second question
    // is not asked, which is the difference between the two lists.
    const Calls all = then({"GetFileAttributes(/usr/bin/config.ini)", "CanCreateFilesIn(/usr/bin/)"});
    const Calls existing = then({"GetFileAttributes(/usr/bin/config.ini)"});
    // The user's folder is joined with exactly one separator: "/home/u/cfg//" gives
    // /home/u/cfg/vostrel/config.ini, and "/" gives /vostrel/config.ini. A bare program name has
    // an empty folder part, so the file is looked up as config.ini and the folder is asked about
    // as ".". An empty expected path stands for having no place at all, which takes both a
    // packaged program and no user folder.
    const Case cases[] = {
        {"installed, nothing beside it", u"/usr/bin/vostrel", u"/home/u/.config", missing, false, false,
         u"/home/u/.config/vostrel/config.ini", all},
        {"a config.ini beside it wins, writable or not", u"/usr/bin/vostrel", u"/home/u/.config", file, false,
         false, u"/usr/bin/config.ini", existing},
        {"a folder the user may write to: portable use", u"/usr/bin/vostrel", u"/home/u/.config", missing, true,
         false, u"/usr/bin/config.ini", all},
        {"a config.ini directory is no file", u"/usr/bin/vostrel", u"/home/u/.config", directory, false, false,
         u"/home/u/.config/vostrel/config.ini", all},
        {"trailing separators of the folder", u"/usr/bin/vostrel", u"/home/u/cfg//", missing, false, false,
         u"/home/u/cfg/vostrel/config.ini", all},
        {"the root as the folder", u"/usr/bin/vostrel", u"/", missing, false, false, u"/vostrel/config.ini", all},
        {"non-ASCII and spaces are kept", u"/usr/bin/vostrel", u"/home/用户 一/.config", missing, false, false,
         u"/home/用户 一/.config/vostrel/config.ini", all},
        {"a bare name asks about the working directory", u"vostrel", u"/c", missing, true, false, u"config.ini",
         then({"GetFileAttributes(config.ini)", "CanCreateFilesIn(.)"})},
        {"packaged, in a folder root may write to", u"/usr/bin/vostrel", u"/root/.config", missing, true, true,
         u"/root/.config/vostrel/config.ini", asked},
        {"packaged, a config.ini beside it is not read", u"/usr/bin/vostrel", u"/home/u/.config", file, true,
         true, u"/home/u/.config/vostrel/config.ini", asked},
        {"no user folder: beside it", u"/opt/v/vostrel", u"", missing, false, false, u"/opt/v/config.ini", asked},
        {"packaged, no user folder: nowhere, even for root", u"/usr/bin/vostrel", u"", file, true, true, u"",
         asked},
    };
    // Every row gets its own log and fakes, so no answer or logged call carries over from the row
    // before.
    for (const Case& c : cases) {
        CallLog log;
        FakeModule module(&log);
        FakeFiles files(log);
        module.fileName = c.exe;
        module.delimiters = u"/";
        module.userConfigFolder = c.userFolder;
        // The row says packaged while the module answers the opposite question, hence the
        // negation.
        module.mayKeepSettingsBesideItself = !c.packaged;
        files.attributes = c.beside;
        files.writable = c.writable;
        // Both sides are turned into UTF-8 so that a failure prints readable paths, including the
        // non-ASCII ones.
        EXPECT_EQ(ToUtf8(SettingsPath(module, files)), ToUtf8(c.expected)) << c.name;
        EXPECT_EQ(log.calls, c.calls) << c.name;
    }
}

// The form decides once, at start: the existence test at start and every save look at
// the same file.
TEST(SettingsPath, TheFormLooksForAndSavesTheFileInTheUsersFolder) {
    // The folder of the executable takes no new files here, so the form has to fall back to the
    // user's folder.
    Desktop d;
    d.module.fileName = u"/usr/bin/vostrel";
    d.module.delimiters = u"/";
    d.module.userConfigFolder = u"/home/u/.config";
    d.files.writable = false;
    d.Create();
    // The first two calls choose the place and the third is the existence test on the chosen file.
    // The order shows that the choice comes before the test.
    EXPECT_EQ(d.log.Only({"GetFileAttributes", "CanCreateFilesIn"}),
              (Calls{"GetFileAttributes(/usr/bin/config.ini)", "CanCreateFilesIn(/usr/bin/)",
                     "GetFileAttributes(/home/u/.config/vostrel/config.ini)"}));
    // Saving twice shows that the first save leaves the remembered path as it was.
    for (int save = 0; save < 2; ++save) {
        d.log.Clear();
        d.Run([&] { d.form.Button_SaveClick(); });
        const Calls writes = d.log.Only({"WritePrivateProfileString"});
        // Ten writes are the keys, a hotkey and a text for each of the five slots, and the
        // eleventh is the flush when the ini object is released. The fake logs the flush under the
        // same function name. The assertion is fatal because an empty list would let the loop
        // below pass without checking a single path.
        ASSERT_EQ(writes.size(), 11u);
        for (const std::string& call : writes)
            EXPECT_NE(call.find(",/home/u/.config/vostrel/config.ini)"), std::string::npos) << call;
        EXPECT_TRUE(d.log.Only({"GetFileAttributes", "CanCreateFilesIn"}).empty()) << "decided once";
    }
}

// The package's program when the user has no configuration folder (no home): nothing is
// read, and a save registers slot 1, then reports its first write refused; no file is
// looked at or written, beside the program or elsewhere.
TEST(SettingsPath, NowhereToKeepThemEverySaveReportsTheWriteRefused) {
    // A packaged program may not use its own folder, and the user's folder is empty, so
    // SettingsPath has nothing to offer.
    Desktop d;
    d.module.fileName = u"/usr/bin/vostrel";
    d.module.delimiters = u"/";
    d.module.userConfigFolder = u"";
    d.module.mayKeepSettingsBesideItself = false;
    d.WithSettingsFile({{u"热键1", u"113"}});  // what the service would give for any path
    d.Create();
    // The names are matched against the start of the logged calls, so this list covers both the
    // file system and the profile service.
    const std::initializer_list<const char*> files = {"GetFileAttributes", "CanCreateFilesIn", "OpenForReading",
                                                      "FindFirstFile", "GetPrivateProfileString",
                                                      "WritePrivateProfileString"};
    // The profile holds a value for slot 1, so a load that went on without a path would show up
    // here and as a registration below.
    EXPECT_TRUE(d.log.Only(files).empty());
    EXPECT_TRUE(d.hotKeys.registrations.empty());
    EXPECT_TRUE(d.errors.shown.empty());
    for (int save = 0; save < 2; ++save) {
        d.log.Clear();
        d.Run([&] { d.form.Button_SaveClick(); });
        EXPECT_TRUE(d.log.Only(files).empty());
        // With nothing loaded, the field still holds its initial 0x0041, and that is what slot 1
        // registers. A single registration is expected because the failed write ends the save
        // before slot 2.
        EXPECT_EQ(d.log.Only({"RegisterHotKey"}), (Calls{"RegisterHotKey(49152,0,0x0041)"}));
        // The error has to be the last call, so nothing may follow the refusal. No profile write
        // is logged above, which means the refusal comes before the service is reached.
        EXPECT_EQ(d.log.calls.back(), "ShowError(Vostrel|Unable to write to config.ini.)");
    }
}

// The attributes settle most cases. A link that is not a directory is also opened, to learn
// whether its target is there. If the query fails for a reason other than a missing file, a
// missing path or an invalid name, a directory search gives the answer.
TEST(SettingsFileExists, DecidesLikeTheSystemsExistenceTest) {
    struct Case {
        const char* name;
        FileAttributes attributes;
        // The error of the open call, with 0 for success. It matters only for a link, the one case
        // in which the file is opened.
        std::uint32_t openError;
        // What the directory search reports; rows that should not get that far leave it empty.
        FileAttributes found;
        bool exists;
        Calls calls;
    };
    const Text path = u"C:\\p\\config.ini";
    // A sharing violation counts as existing, since a file must be there for another program to
    // hold it open. A dangling link fails with file not found and does not count. A link that also
    // has the directory bit is turned down from the bits alone, without opening it.
    const Case cases[] = {
        {"plain file", {true, 0x20, 0}, 0, {}, true, {"GetFileAttributes"}},
        {"directory", {true, kFileAttributeDirectory, 0}, 0, {}, false, {"GetFileAttributes"}},
        {"link to a file", {true, kFileAttributeReparsePoint, 0}, 0, {}, true, {"GetFileAttributes", "OpenForReading"}},
        {"link in use", {true, kFileAttributeReparsePoint, 0}, kErrorSharingViolation, {}, true,
         {"GetFileAttributes", "OpenForReading"}},
        {"dangling link", {true, kFileAttributeReparsePoint, 0}, kErrorFileNotFound, {}, false,
         {"GetFileAttributes", "OpenForReading"}},
        {"link to a directory", {true, kFileAttributeReparsePoint | kFileAttributeDirectory, 0}, 0, {}, false,
         {"GetFileAttributes"}},
        {"missing", {false, 0, kErrorFileNotFound}, 0, {}, false, {"GetFileAttributes"}},
        {"missing path", {false, 0, kErrorPathNotFound}, 0, {}, false, {"GetFileAttributes"}},
        {"invalid name", {false, 0, kErrorInvalidName}, 0, {}, false, {"GetFileAttributes"}},
        {"denied, search finds a file", {false, 0, 5}, 0, {true, 0x20, 0}, true, {"GetFileAttributes", "FindFirstFile"}},
        {"denied, search finds a directory", {false, 0, 5}, 0, {true, kFileAttributeDirectory, 0}, false,
         {"GetFileAttributes", "FindFirstFile"}},
        {"denied, search finds nothing", {false, 0, 5}, 0, {false, 0, 0}, false, {"GetFileAttributes", "FindFirstFile"}},
    };
    for (const Case& c : cases) {
        CallLog log;
        FakeFiles files(log);
        files.attributes = c.attributes;
        files.openError = c.openError;
        files.found = c.found;
        EXPECT_EQ(SettingsFileExists(files, path), c.exists) << c.name;
        Calls names;
        // Cuts each entry at its parenthesis, so that GetFileAttributes(C:\p\config.ini) compares
        // as GetFileAttributes. The rows can then list function names without the path.
        for (const auto& call : log.calls) names.push_back(call.substr(0, call.find('(')));
        EXPECT_EQ(names, c.calls) << c.name;
    }
}

// The service trims blanks at both ends and removes one pair of enclosing quotes, so such texts
// get an extra outer pair for it to remove. Quotes already in the text are not doubled: a single
// double quote is stored as three in a row. Quotes or spaces inside a text need no protection.
TEST(ProfileValue, TextsThatTheServiceWouldTrimOrUnquoteAreQuoted) {
    // The \x1A literals are split before eof because a hexadecimal escape takes in every hex digit
    // that follows, and e is one.
    const std::pair<Text, Text> cases[] = {
        {u"", u""},
        {u"plain text", u"plain text"},
        {u"中文 文本", u"中文 文本"},
        {u" lead", u"\" lead\""},
        {u"trail ", u"\"trail \""},
        {u"\ttab", u"\"\ttab\""},
        {u"\"quoted\"", u"\"\"quoted\"\""},
        {u"'single'", u"\"'single'\""},
        {u"it's", u"it's"},
        {u"say \"hi\" now", u"say \"hi\" now"},
        {u"\"", u"\"\"\""},
        {u"\u3000全角", u"\u3000全角"},  // the service keeps other spaces
        {u"\x1A" u"eof", u"\"\x1A" u"eof\""},
    };
    for (const auto& [text, stored] : cases) EXPECT_EQ(QuoteProfileValue(text), stored) << ToUtf8(text);
}

// What a text field keeps of a pasted text, and whether the file could hold the text.
TEST(ProfileValue, AFieldKeepsTheTextBeforeItsFirstLineBreak) {
    // The rows cover CR, LF and the pair, at the start, in the middle and at the end. A text that
    // begins with a break keeps nothing.
    const struct {
        Text text;
        Text kept;
    } cases[] = {
        {u"", u""},
        {u"one line", u"one line"},
        {u"first\r\nsecond", u"first"},
        {u"lone CR\rafter", u"lone CR"},
        {u"lone LF\nafter", u"lone LF"},
        {u"\nled by a break", u""},
        {u"ends in a break\r", u"ends in a break"},
        {u"中文\n第二行\r第三行", u"中文"},
    };
    for (const auto& [text, kept] : cases) {
        EXPECT_EQ(FirstLine(text), TextView(kept)) << ToUtf8(text);
        // A text has a break exactly when something was cut off. "ends in a break\r" has 16 units
        // and keeps 15, so a break at the very end counts as well.
        EXPECT_EQ(HasLineBreak(text), kept.size() != text.size()) << ToUtf8(text);
    }
}

// A text saved and read back through a service that trims and unquotes comes back as it was.
TEST(ProfileValue, EveryTextReadsBackExactlyAsSaved) {
    // The texts mix the cases that need quoting with characters that have a meaning in an ini
    // file, such as =, ; and brackets, which must survive inside a value.
    const Text texts[] = {u"", u"a", u" a", u"a ", u"  both  ", u"\"", u"''", u"\"x\"", u"'x'", u"\" a '",
                          u"x\t", u"\u3000中文\u3000", u"\"中\"", u"=", u"a=b;c", u"[配置]"};
    for (const Text& text : texts) {
        CallLog log;
        FakeProfile profile(log);
        {
            // The inner block releases the writer, which flushes, before a second object reads.
            // The text therefore has to come from the profile and not from anything the writer
            // kept.
            TIniFile ini(profile, u"C:\\config.ini");
            ini.WriteString(kSettingsSection, u"参数1", text);
        }
        TIniFile ini(profile, u"C:\\config.ini");
        EXPECT_EQ(ini.ReadString(kSettingsSection, u"参数1", Text()), text) << ToUtf8(text);
    }
}

// GetPrivateProfileString reports a value that was cut short only by returning a count that fills
// the buffer, so the reader has to ask again with a larger one.
TEST(IniFile, ReadsAValueWholeHoweverLong) {
    CallLog log;
    FakeProfile profile(log);
    profile.exists = true;
    const Text longText(3000, u'字');
    profile.Put(u"参数1", longText);
    // 2047 units and the terminating zero fill the first buffer of 2048 exactly. The returned
    // count is then the same as for a truncated value, so this length checks the boundary.
    const Text exact(2047, u'x');
    profile.Put(u"参数2", exact);
    TIniFile ini(profile, u"C:\\config.ini");

    EXPECT_EQ(ini.ReadString(kSettingsSection, u"参数1", Text()), longText);
    // 3000 units do not fit in 2048, so a second call with twice the size follows, and 4096 is
    // enough to end the loop.
    EXPECT_EQ(log.Only({"GetPrivateProfileString"}),
              (Calls{"GetPrivateProfileString(配置,参数1,2048,C:\\config.ini)",
                     "GetPrivateProfileString(配置,参数1,4096,C:\\config.ini)"}));
    EXPECT_EQ(ini.ReadString(kSettingsSection, u"参数2", Text()), exact);
    // The key was not put into the profile, so the caller's default comes back.
    EXPECT_EQ(ini.ReadString(kSettingsSection, u"参数3", u"default"), u"default");
}

TEST(IniFile, ARefusedWriteRaisesWithTheFullPath) {
    CallLog log;
    FakeProfile profile(log);
    // Refuses from the first write on, so the error must come from the single WriteInteger below.
    profile.refuseFromWrite = 1;
    TIniFile ini(profile, u"D:\\Programs\\Vostrel\\config.ini");
    try {
        ini.WriteInteger(kSettingsSection, u"热键1", 65);
        // Reached only when the write did not raise; without it the test would pass silently.
        FAIL() << "no error";
    } catch (const Error& e) {
        EXPECT_EQ(e.Message(), u"Unable to write to D:\\Programs\\Vostrel\\config.ini");
    }
}

TEST(IniFile, AValueWithALineBreakNeverReachesTheFile) {
    // Written as it stands, the first text would end the value at "one" and start a section of its
    // own with a key in it. The others show that a lone LF, or a CR at the very end, is refused
    // too.
    for (const Text& text : {Text(u"one\r\n[other]\r\nkey=value"), Text(u"a\nb"), Text(u"a\r")}) {
        CallLog log;
        FakeProfile profile(log);
        {
            TIniFile ini(profile, u"C:\\config.ini");
            EXPECT_THROW(ini.WriteString(kSettingsSection, u"参数1", text), Error);
        }
        // The flush from releasing the object is the only call, so the text was turned down before
        // it was passed to the service.
        EXPECT_EQ(log.calls, Calls{"WritePrivateProfileString(flush,C:\\config.ini)"});
    }
}

TEST(IniFile, ReleasingFlushesEvenAfterAnError) {
    CallLog log;
    FakeProfile profile(log);
    profile.refuseFromWrite = 1;
    // The ini object lives inside the try block, so unwinding destroys it before the handler runs.
    // The flush is therefore already logged when the handler is entered, and the handler has
    // nothing to do.
    try {
        TIniFile ini(profile, u"C:\\config.ini");
        ini.WriteString(kSettingsSection, u"参数1", u"x");
    } catch (const Error&) {
    }
    EXPECT_EQ(log.calls.back(), "WritePrivateProfileString(flush,C:\\config.ini)");
}

// ---- LoadSettings on the whole window --------------------------------------------------

TEST(LoadSettings, WithoutASettingsFileNothingIsReadRegisteredOrCreated) {
    // A directory of that name must be treated like no file at all.
    for (const FileAttributes attributes :
         {FileAttributes{false, 0, kErrorFileNotFound}, FileAttributes{true, kFileAttributeDirectory, 0}}) {
        Desktop d;
        d.files.attributes = attributes;
        d.Create();
        EXPECT_TRUE(d.log.Only({"GetPrivate", "WritePrivate", "Register", "Unregister", "GlobalAdd"}).empty());
        EXPECT_FALSE(d.profile.exists);
        for (int slot = 1; slot <= 5; ++slot) {
            // The fields keep their initial content: the key 0x41 and the texts Edit1 to Edit5.
            // This differs from a file without keys, which empties them.
            EXPECT_EQ(d.form.HotKey(slot).GetHotKey(), 0x41);
            EXPECT_EQ(d.window.edits[static_cast<std::size_t>(slot - 1)], u"Edit" + Text(1, static_cast<char16_t>(u'0' + slot)));
        }
    }
}

// Creating the window loads the file and also saves the values back, so the stored text shows what
// the field made of it. 65649 is 0x10071 and keeps 0x0071, which is 113. -1 becomes 0xFFFF, and
// the field drops bits 8 to 12, leaving 0xE0FF or 57599. A text the parser rejects counts as 0, so
// 4294967295 gives 0 and not 57599.
TEST(LoadSettings, ValuesReachTheFieldAsTheirLow16BitsAndAreWrittenBackInDecimal) {
    struct Case { const char16_t* stored; const char* rewritten; };
    const Case cases[] = {
        {u"0x71", "113"}, {u"113", "113"}, {u"65649", "113"} /* 0x10071 */, {u"abc", "0"}, {u"113x", "0"},
        {u"4294967295", "0"}, {u"$4031", "16433"}, {u"  32817", "32817"}, {u"-1", "57599"} /* 0xFFFF */,
        {u"\"113\"", "113"},
    };
    for (const Case& c : cases) {
        Desktop d;
        d.WithSettingsFile({{u"热键1", c.stored}});
        d.Create();
        // A missing key gives "?", so the row fails with a clear message instead of reading an
        // empty optional.
        EXPECT_EQ(ToUtf8(d.profile.Raw(u"热键1").value_or(u"?")), c.rewritten) << ToUtf8(c.stored);
    }
}

// The file exists, so loading goes ahead and each missing key takes its default, an empty text or
// 0. Writing back then creates a hotkey and a text key for each of the five slots.
TEST(LoadSettings, AFileWithOnlyTheSectionGivesEmptySlotsAndWritesAllTenKeys) {
    Desktop d;
    d.WithSettingsFile({});
    d.Create();
    ASSERT_EQ(d.profile.lines.size(), 10u);
    for (int slot = 1; slot <= 5; ++slot) {
        EXPECT_EQ(d.window.edits[static_cast<std::size_t>(slot - 1)], u"");
        EXPECT_EQ(d.form.HotKey(slot).GetHotKey(), 0);
    }
}

// 3000 units exceed the first read buffer of 2048, so this follows a long value through the load,
// the edit field and the write back. A cut at any of these steps would shorten one of the two
// results.
TEST(LoadSettings, ALongTextIsKeptWhole) {
    Desktop d;
    const Text longText(3000, u'长');
    d.WithSettingsFile({{u"参数1", longText}});
    d.Create();
    EXPECT_EQ(d.window.edits[0], longText);
    EXPECT_EQ(d.profile.Raw(u"参数1"), longText);
}

}  // namespace
}  // namespace vostrel::testing
