// The settings store's reader on arbitrary bytes (UTF-8 with or without its mark,
// UTF-16LE with its mark, anything else): no crash, no read outside the buffer, the count
// and the terminating zero as promised, and a value never longer than the file.
#include <cstdint>
#include <vector>

#include "fuzz_common.h"
#include "profile/ini_store.h"
#include "core/settings.h"

using namespace vostrel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static IniProfileStore store;  // one store: its cache of the parsed file is fuzzed too
    const auto file = fuzz::WorkDirectory() / "config.ini";
    fuzz::WriteFile(file, std::string_view(reinterpret_cast<const char*>(data), size));
    const Text path = file.u16string();

    const char16_t* sections[] = {u"配置", u"Settings", u"", u" a ", u"[x]"};
    const char16_t* keys[] = {u"热键1", u"参数1", u"a", u"", u"Name"};
    for (const char16_t* section : sections) {
        for (const char16_t* key : keys) {
            for (const std::uint32_t bufferSize : {1u, 7u, 4096u}) {
                std::vector<char16_t> buffer(bufferSize + 1, u'#');
                const std::uint32_t count =
                    store.GetPrivateProfileString(section, key, u" default ", buffer.data(), bufferSize, path);
                FUZZ_CHECK(count < bufferSize);
                FUZZ_CHECK(buffer[count] == u'\0');
                FUZZ_CHECK(buffer[bufferSize] == u'#');
                FUZZ_CHECK(count <= size + 7);
            }
        }
    }
    // The same through the core's settings file, whose buffer grows to fit.
    TIniFile ini(store, path);
    const Text text = ini.ReadString(kSettingsSection, u"参数1", Text());
    FUZZ_CHECK(text.size() <= size);
    ini.ReadInteger(kSettingsSection, u"热键1", 0);
    return 0;
}
