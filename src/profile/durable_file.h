// The steps of reading and replacing a file that differ between systems: reading a file
// without ever waiting on it, creating its missing folders, creating a new file whose
// contents are on the disk when it returns, and renaming it over another.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace vostrel::profile {

// What tells one version of a file from another without reading it.
struct FileStamp {
    std::uint64_t device = 0;
    std::uint64_t file = 0;      // inode / file index
    std::uint64_t size = 0;
    std::int64_t modified = 0;   // last write, in the system's units
    std::int64_t changed = 0;    // last change of the entry (POSIX ctime; 0 elsewhere)
    // Both times lie far enough in the past that a change made now would give a new
    // stamp (file times are coarse: a rewrite within the same tick may keep them).
    bool settled = false;

    bool SameVersion(const FileStamp& other) const {
        return device == other.device && file == other.file && size == other.size &&
               modified == other.modified && changed == other.changed;
    }
};

enum class ReadStatus { read, missing, unreadable };

struct ReadResult {
    ReadStatus status = ReadStatus::missing;
    FileStamp stamp;
    std::optional<std::string> bytes;  // absent when the caller did not want them
};

// Opens the file without waiting (a named pipe or a device never blocks the open) and
// reads it when it is a regular file (after following links) and wantBytes(stamp) says
// so. Anything that is not a regular file is unreadable; a name that does not exist is
// missing.
ReadResult ReadRegularFile(const std::filesystem::path& path,
                           const std::function<bool(const FileStamp&)>& wantBytes);

// The file exists, is a regular file and opens for writing (without being changed).
bool IsWritableRegularFile(const std::filesystem::path& path);

enum class NewFileResult { written, exists, failed };

// Creates the file (it must not exist yet), writes the bytes, flushes them to the disk
// and closes it. permissions (POSIX only) become the file's permission bits; without
// them the file gets the system's default for a new file. On failure a partly written
// file may remain: the caller removes it.
NewFileResult WriteNewFileSynced(const std::filesystem::path& path, std::string_view bytes,
                                 std::optional<std::filesystem::perms> permissions);

// Creates the folder and those of its parents that are missing, each readable and
// writable by its owner only (POSIX mode 0700). True when the folder exists afterwards
// (an existing one is left as it is).
bool CreateMissingFolders(const std::filesystem::path& directory);

// Creates the file (it must not exist yet) and removes it again: whether the directory
// takes a new file.
NewFileResult ProbeNewFile(const std::filesystem::path& path);

// Renames source over target in one step, replacing target when it exists.
bool RenameOverFile(const std::filesystem::path& source, const std::filesystem::path& target);

}  // namespace vostrel::profile
