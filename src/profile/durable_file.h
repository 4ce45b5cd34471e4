// The steps of replacing a file that differ between systems: creating its missing
// folders, creating a new file whose contents are on the disk when it returns, and
// renaming it over another.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

namespace vostrel::profile {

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

// Renames source over target in one step, replacing target when it exists.
bool RenameOverFile(const std::filesystem::path& source, const std::filesystem::path& target);

}  // namespace vostrel::profile
