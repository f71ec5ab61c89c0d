// Atomic replacement on Windows: a new temporary file, flushed, then moved over
// the target in one step. wx's rename falls back to copying over an existing
// file in place, which a crash can leave truncated.
#include "storage/file_replace.h"
#include <windows.h>
#include <fcntl.h>
#include <io.h>
#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

namespace {
HANDLE CreateUnique(const std::wstring& path, std::wstring& temp)
{
    static std::mt19937_64 random{std::random_device{}()};
    static const wchar_t digits[] = L"abcdefghijklmnopqrstuvwxyz0123456789";
    for (int attempt = 0; attempt < 100; ++attempt) {
        temp = path + L".tmp-";
        for (int i = 0; i < 8; ++i)
            temp += digits[random() % (sizeof digits / sizeof digits[0] - 1)];
        // CREATE_NEW fails on any existing name, a link included
        HANDLE file = CreateFileW(temp.c_str(), GENERIC_WRITE | DELETE, 0, nullptr, CREATE_NEW,
                                  FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
        if (file != INVALID_HANDLE_VALUE || GetLastError() != ERROR_FILE_EXISTS)
            return file;
    }
    SetLastError(ERROR_FILE_EXISTS);
    return INVALID_HANDLE_VALUE;
}

bool WriteAll(HANDLE file, const std::string& bytes)
{
    size_t done = 0;
    while (done < bytes.size()) {
        const DWORD chunk = static_cast<DWORD>(std::min<size_t>(bytes.size() - done, 1u << 30));
        DWORD written = 0;
        if (!WriteFile(file, bytes.data() + done, chunk, &written, nullptr) || written == 0)
            return false;
        done += written;
    }
    return true;
}
/// Renames the open file over path the way POSIX does (Windows 10 1607 on):
/// a reader that shares delete access keeps reading the old file.
bool RenameOverReaders(HANDLE file, const std::wstring& path)
{
    struct RenameInfoEx  // FILE_RENAME_INFO with its Windows 10 flags
    {
        DWORD flags;
        HANDLE root;
        DWORD nameLength;
        WCHAR name[1];
    };
    const DWORD kReplaceIfExists = 0x1, kPosixSemantics = 0x2;
    const auto kFileRenameInfoEx = static_cast<FILE_INFO_BY_HANDLE_CLASS>(22);
    const size_t nameBytes = path.size() * sizeof(WCHAR);
    std::vector<unsigned char> buffer(sizeof(RenameInfoEx) + nameBytes);
    auto* info = reinterpret_cast<RenameInfoEx*>(buffer.data());
    info->flags = kReplaceIfExists | kPosixSemantics;
    info->root = nullptr;
    info->nameLength = static_cast<DWORD>(nameBytes);
    std::memcpy(info->name, path.c_str(), nameBytes);
    return SetFileInformationByHandle(file, kFileRenameInfoEx, info, static_cast<DWORD>(buffer.size()));
}

/// MoveFileEx over path; a reader holding the file makes older Windows (and
/// wine) refuse for as long as it reads, so that refusal is waited out, bounded.
bool MoveOver(const std::wstring& temp, const std::wstring& path)
{
    const DWORD kPatienceMs = 2000, kStepMs = 20;
    for (DWORD waited = 0;; waited += kStepMs) {
        if (MoveFileExW(temp.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
            return true;
        const DWORD error = GetLastError();
        const DWORD attributes = GetFileAttributesW(path.c_str());
        // a folder or a read-only file stays so: no use waiting
        const bool held = (error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION) &&
                          attributes != INVALID_FILE_ATTRIBUTES &&
                          !(attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY));
        if (!held || waited >= kPatienceMs) {
            SetLastError(error);
            return false;
        }
        Sleep(kStepMs);
    }
}
}  // namespace

ReplaceStep ReplaceFileContents(const std::string& bytes, const NativePath& path, int, int& error)
{
    // the per-user application-data folder's ACL already keeps the file private
    error = 0;
    std::wstring temp;
    HANDLE file = CreateUnique(path, temp);
    if (file == INVALID_HANDLE_VALUE) {
        error = static_cast<int>(GetLastError());
        return ReplaceStep::Create;
    }
    bool ok = WriteAll(file, bytes) && FlushFileBuffers(file);
    if (!ok)
        error = static_cast<int>(GetLastError());
    const bool renamed = ok && RenameOverReaders(file, path);
    CloseHandle(file);
    if (!ok) {
        DeleteFileW(temp.c_str());
        return ReplaceStep::Write;
    }
    if (!renamed && !MoveOver(temp, path)) {
        error = static_cast<int>(GetLastError());
        DeleteFileW(temp.c_str());
        return ReplaceStep::Rename;
    }
    return ReplaceStep::Done;
}

int OpenRegularForReading(const NativePath& path, int& error)
{
    // delete sharing: the history writer replaces files while a list reads them
    const HANDLE handle = ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                        nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        error = static_cast<int>(::GetLastError());
        return -1;
    }
    BY_HANDLE_FILE_INFORMATION info;
    if (::GetFileType(handle) != FILE_TYPE_DISK || !::GetFileInformationByHandle(handle, &info) ||
        (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT))) {
        ::CloseHandle(handle);
        error = 0;
        return -1;
    }
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_RDONLY | _O_BINARY);
    if (fd < 0) {
        error = static_cast<int>(::GetLastError());
        ::CloseHandle(handle);
    }
    return fd;
}
