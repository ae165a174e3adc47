#include "xls/prefault.h"

#include <cstdint>

#if defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace vexlor::xls {

namespace {
constexpr size_t kWorthIt = 256 * 1024;
}  // namespace

void PrefaultForWriting(const void* p, size_t bytes) {
#if defined(__linux__)
    if (bytes < kWorthIt || p == nullptr) return;
    constexpr int kPopulateWrite = 23;  // MADV_POPULATE_WRITE; older headers lack the name
    static const uintptr_t page = static_cast<uintptr_t>(::sysconf(_SC_PAGESIZE));
    const uintptr_t first = (reinterpret_cast<uintptr_t>(p) + page - 1) & ~(page - 1);
    const uintptr_t end = (reinterpret_cast<uintptr_t>(p) + bytes) & ~(page - 1);
    // An older kernel answers EINVAL: the pages then fault in as they are written.
    if (end > first) ::madvise(reinterpret_cast<void*>(first), end - first, kPopulateWrite);
#else
    (void)p;
    (void)bytes;
#endif
}

}  // namespace vexlor::xls
