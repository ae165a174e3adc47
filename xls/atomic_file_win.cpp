// Windows: the same steps with the Win32 calls; MoveFileExW with write-through replaces the old
// file in one step once the new one is flushed.
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <string>

#include "xls/atomic_file.h"

namespace vexlor::xls {

namespace {
// Appends the last Win32 error to `what`: the two disk-full codes as words, and any other as its
// number, for example ": error 5".
std::string why(const std::string& what) {
    DWORD err = GetLastError();
    return what + (err == ERROR_DISK_FULL || err == ERROR_HANDLE_DISK_FULL
                       ? ": the disk is full"
                       : ": error " + std::to_string(err));
}
}  // namespace

bool ReplaceFileAtomically(const std::filesystem::path& path, std::span<const uint8_t> bytes,
                           std::string& error) {
    DWORD attrs = GetFileAttributesW(path.c_str());
    // A read-only target is refused before a temporary file exists; a missing target
    // (INVALID_FILE_ATTRIBUTES) is simply created.
    if (attrs != INVALID_FILE_ATTRIBUTES && (attrs & FILE_ATTRIBUTE_READONLY)) {
        error = path.string() + " is read-only";
        return false;
    }
    if (attrs != INVALID_FILE_ATTRIBUTES) {
        // Opened with no access rights and full sharing only to read the link count; if the open
        // fails, the file is not treated as linked.
        HANDLE old =
            CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                        nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        BY_HANDLE_FILE_INFORMATION info{};
        bool linked = old != INVALID_HANDLE_VALUE && GetFileInformationByHandle(old, &info) &&
                      info.nNumberOfLinks > 1;
        if (old != INVALID_HANDLE_VALUE) CloseHandle(old);
        if (linked) {
            error = path.string() +
                    " has several names (hard links): the others would not see "
                    "the change, so it is not written";
            return false;
        }
    }
    static std::atomic<unsigned> counter{0};  // names differ between threads of one process
    // Short, whatever the target's name: a name near the file system's limit must still save.
    std::filesystem::path dir = path.parent_path();
    // Process id plus a per-process counter, for example .vexlor-4312-7.tmp; CREATE_NEW fails
    // instead of reusing a name. An empty parent puts the file in the current folder.
    std::filesystem::path tmp = dir / (L".vexlor-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                                       std::to_wstring(++counter) + L".tmp");
    HANDLE h = CreateFileW(tmp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        error = why("cannot create a temporary file beside " + path.string());
        return false;
    }
    auto fail = [&](const std::string& what) {
        error = why(what);
        if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
        DeleteFileW(tmp.c_str());
        return false;
    };
    size_t done = 0;
    while (done < bytes.size()) {
        // Each chunk is at most 1 MiB, so its size fits a DWORD; a write of zero bytes fails
        // instead of looping forever.
        DWORD chunk = static_cast<DWORD>(std::min<size_t>(bytes.size() - done, 1u << 20));
        DWORD written = 0;
        if (!WriteFile(h, bytes.data() + done, chunk, &written, nullptr) || written == 0)
            return fail("cannot write " + path.string());
        done += written;
    }
    // The data must reach the disk before the rename, or a crash could leave the target name with
    // incomplete contents.
    if (!FlushFileBuffers(h)) return fail("cannot flush " + path.string());
    CloseHandle(h);
    // Marking the handle closed keeps fail from closing it a second time if the move fails.
    h = INVALID_HANDLE_VALUE;
    if (!MoveFileExW(tmp.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return fail("cannot replace " + path.string());
    return true;
}

}  // namespace vexlor::xls
