// The profile-string service for systems that have none: INI files read and written
// with the reading rules of the Windows service, in standard C++.
//
// The file:
// - "[section]" header lines and "key=value" lines. Section and key names match without
//   regard to ASCII case; names and values are trimmed of surrounding white space, and
//   one pair of matching surrounding quotes (" or ') is removed from a value. Lines whose
//   first visible character is ';' or '#' are comments. A line in a section that is not
//   a header, a comment or blank is a key (with an empty value when it has no '=').
//   Lines before the first header belong to no section and are never looked up.
// - Encodings: UTF-8 with or without a byte-order mark, and UTF-16LE with its mark
//   (FF FE). A file is written back in the encoding it had, with the same mark; a new
//   file is UTF-8 without a mark.
// - Line ends: "\r\n", "\n" and a lone "\r" all end a line. Lines that a write does not
//   touch keep their bytes and their ends exactly. A line the store adds ends like the
//   first line of the file that has an end, and with "\n" in a file that has none (a new
//   file, on every platform). A last line without an end gets one when a line is added
//   after it. A lone CR never comes to stand right before an LF, where the two would
//   read as one line end and the empty line that the LF ends would be lost: an added
//   line that would end with a lone CR before an LF ends with CRLF, and where a deleted
//   line stood between a lone CR and an LF, the line before it takes the deleted line's
//   end.
//
// Writing:
// - A key that exists is rewritten in place as "key=value" (the key as the caller spells
//   it, no spaces); the first key of that name wins, here and when reading. A new key
//   goes after the last key line of the first section of that name (right after its
//   header when it has no keys); a new section goes at the end of the file.
// - A value, section or key containing a line break is refused, as are key names that
//   could not be read back (empty, containing '=', or beginning with '[', ';' or '#').
// - value nullptr deletes the key; key nullptr deletes the section (every section of
//   that name, its header and all its lines). Deleting what is not there changes
//   nothing and succeeds. Section, key and value all nullptr asks for a flush: every
//   write is already on disk when it returns, so that succeeds at once.
// - Every write replaces the whole file: the new contents go to a temporary file in the
//   same directory, are flushed to the disk, and the temporary file is renamed over the
//   original, so that the file is always either the old or the new one. A new file's
//   missing folders are created first, private to the user (POSIX mode 0700), as the
//   XDG rules ask for a configuration folder. A write fails (returns false, the original
//   untouched, no temporary file left) when the file exists but cannot be read or opened
//   for writing (a read-only file), when its directory cannot be created or refuses the
//   new file, or when any step of the replacement fails. On POSIX systems the replaced
//   file keeps its permission bits; a link is followed and its target replaced.
//
// Reading: only a regular file (a link is followed) is read, and opening it never waits
// (a named pipe or a device is not opened for good). Anything else, like a file that is
// missing or cannot be read, gives the default, and a write refuses to replace it. Every
// call looks at the file again, so a change made by another program is seen at once; the
// file is parsed again only when it changed (see IniProfileStore::Cache).
// The first call for a file removes what a write killed before its rename left beside it:
// files named like this store's temporary files for that file, and nothing else. Only the section-and-key form of GetPrivateProfileString is offered: with no
// section or no key it returns an empty string (0).
#pragma once

#include <cstdint>
#include <memory>

#include "core/system.h"

namespace vostrel {

class IniProfileStore : public IProfileService {
public:
    IniProfileStore();
    ~IniProfileStore() override;
    IniProfileStore(const IniProfileStore&) = delete;
    IniProfileStore& operator=(const IniProfileStore&) = delete;

    // The value of the key, else the default (trimmed of surrounding white space), cut to
    // size - 1 code units and terminated; returns the number of code units copied.
    std::uint32_t GetPrivateProfileString(const char16_t* section, const char16_t* key,
                                          const char16_t* defaultValue, char16_t* buffer,
                                          std::uint32_t size, const Text& path) override;
    bool WritePrivateProfileString(const char16_t* section, const char16_t* key,
                                   const char16_t* value, const Text& path) override;

private:
    struct Cache;

    bool Write(const char16_t* section, const char16_t* key, const char16_t* value, const Text& path);

    std::unique_ptr<Cache> cache_;
};

}  // namespace vostrel
