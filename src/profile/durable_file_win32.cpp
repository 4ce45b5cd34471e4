/*
 * Reads and replaces files through Win32 handles. New contents are first written and flushed under
 * a name of their own by WriteNewFileSynced, then take the target's name in RenameOverFile; that
 * order keeps a half-written file from standing under the target's name. Reading and the
 * writability check open an existing file with full sharing and accept it only if IsRegular does,
 * while new files are created unshared.
 */
#include "profile/durable_file.h"

#include "winapi/handles.h"

namespace vostrel::profile {

namespace {

// The high half is widened before the shift, since shifting a 32-bit value by 32 is undefined.
// High 1 and low 5 give 4294967301.
std::int64_t Ticks(const FILETIME& time) {
    return static_cast<std::int64_t>(static_cast<std::uint64_t>(time.dwHighDateTime) << 32 |
                                     time.dwLowDateTime);
}

// A change made within this time of a file's last one may leave its time unchanged
// (FAT keeps two-second ticks), in 100 ns units.
constexpr std::int64_t kSettleTicks = 30000000;

// info is filled by the second call, so its contents count only when the result is true.
bool IsRegular(HANDLE file, BY_HANDLE_FILE_INFORMATION& info) {
    return ::GetFileType(file) == FILE_TYPE_DISK && ::GetFileInformationByHandle(file, &info) &&
           !(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
}

}  // namespace

ReadResult ReadRegularFile(const std::filesystem::path& path,
                           const std::function<bool(const FileStamp&)>& wantBytes) {
    // Sharing all three lets others write, rename or delete the file meanwhile; without them, the
    // open would fail while another program holds the file for such access.
    const win32::UniqueFile file(::CreateFileW(path.c_str(), GENERIC_READ,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (file.Get() == INVALID_HANDLE_VALUE) {
        const DWORD error = ::GetLastError();
        return {error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? ReadStatus::missing
                                                                               : ReadStatus::unreadable,
                {}, std::nullopt};
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (!IsRegular(file.Get(), info)) return {ReadStatus::unreadable, {}, std::nullopt};
    FILETIME now{};
    ::GetSystemTimeAsFileTime(&now);
    FileStamp stamp;
    stamp.device = info.dwVolumeSerialNumber;
    // The same index may occur on another volume, so it identifies a file only together with the
    // volume number above.
    stamp.file = static_cast<std::uint64_t>(info.nFileIndexHigh) << 32 | info.nFileIndexLow;
    stamp.size = static_cast<std::uint64_t>(info.nFileSizeHigh) << 32 | info.nFileSizeLow;
    stamp.modified = Ticks(info.ftLastWriteTime);
    // Only the write time is judged here, as changed stays 0. A file written 2 seconds ago is not
    // settled, one written 4 seconds ago is.
    stamp.settled = stamp.modified < Ticks(now) - kSettleTicks;
    if (!wantBytes(stamp)) return {ReadStatus::read, stamp, std::nullopt};

    std::string bytes;
    bytes.resize(static_cast<std::size_t>(stamp.size) + 1);
    std::size_t used = 0;
    for (;;) {
        if (used == bytes.size()) bytes.resize(bytes.size() * 2);
        const std::size_t room = bytes.size() - used;
        // ReadFile counts in 32 bits, so large files are read in pieces of at most 256 MiB: 600
        // MiB take at least three reads.
        const DWORD chunk = room > 0x10000000 ? 0x10000000 : static_cast<DWORD>(room);
        DWORD got = 0;
        if (!::ReadFile(file.Get(), bytes.data() + used, chunk, &got, nullptr))
            return {ReadStatus::unreadable, stamp, std::nullopt};
        // A read that succeeds with no bytes marks the end of the file.
        if (got == 0) break;
        used += got;
    }
    bytes.resize(used);
    return {ReadStatus::read, stamp, std::move(bytes)};
}

bool IsWritableRegularFile(const std::filesystem::path& path) {
    const win32::UniqueFile file(::CreateFileW(path.c_str(), GENERIC_WRITE,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    BY_HANDLE_FILE_INFORMATION info{};
    return file.Get() != INVALID_HANDLE_VALUE && IsRegular(file.Get(), info);
}

NewFileResult WriteNewFileSynced(const std::filesystem::path& path, std::string_view bytes,
                                 std::optional<std::filesystem::perms>) {
    // With no sharing, other programs cannot open the file until it is closed, so they do not see
    // it half written.
    const HANDLE file = ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return ::GetLastError() == ERROR_FILE_EXISTS ? NewFileResult::exists
                                                     : NewFileResult::failed;
    bool ok = true;
    while (ok && !bytes.empty()) {
        const DWORD chunk = bytes.size() > 0x10000000 ? 0x10000000 : static_cast<DWORD>(bytes.size());
        DWORD written = 0;
        // A write that succeeds without taking a byte counts as a failure, or the loop might never
        // end.
        ok = ::WriteFile(file, bytes.data(), chunk, &written, nullptr) && written > 0;
        if (ok) bytes.remove_prefix(written);
    }
    if (ok) ok = ::FlushFileBuffers(file) != 0;
    // Closed after a failure too: the caller could not remove the partly written file while this
    // unshared handle was open.
    if (!::CloseHandle(file)) ok = false;
    return ok ? NewFileResult::written : NewFileResult::failed;
}

bool CreateMissingFolders(const std::filesystem::path& directory) {
    if (directory.empty()) return true;
    std::error_code error;
    std::filesystem::create_directories(directory, error);
    // create_directories also returns false for a folder that was already there, so the outcome is
    // judged by whether the folder exists now.
    return std::filesystem::is_directory(directory, error);
}

NewFileResult ProbeNewFile(const std::filesystem::path& path) {
    // The system removes the file when its handle closes, even if the program ends before reaching
    // CloseHandle.
    const HANDLE file = ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                      FILE_ATTRIBUTE_NORMAL | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return ::GetLastError() == ERROR_FILE_EXISTS ? NewFileResult::exists : NewFileResult::failed;
    ::CloseHandle(file);
    return NewFileResult::written;
}

bool RenameOverFile(const std::filesystem::path& source, const std::filesystem::path& target) {
    // Without MOVEFILE_COPY_ALLOWED, a move to another volume fails instead of becoming a copy,
    // which would not be one step. Write-through holds the return until the move is on the disk.
    return ::MoveFileExW(source.c_str(), target.c_str(),
                         MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

}  // namespace vostrel::profile
