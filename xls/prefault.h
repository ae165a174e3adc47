#pragma once
// Large buffers of a load, faulted in at once. A load of a 65,535-row pool fills some 15 MB of
// fresh memory; page by page, the faults cost more than the parsing itself (docs/PERFORMANCE.md,
// "Workbook"). Where the system can fault a range in with one call (Linux 5.14 and later:
// MADV_POPULATE_WRITE), the buffers that are about to be filled are; elsewhere nothing happens
// and the pages fault in as they are written.
#include <cstddef>

namespace vexlor::xls {

// Faults in the pages that lie wholly inside [p, p + bytes) for writing; nothing for a range
// below a few hundred kilobytes (those come from memory the allocator already holds).
void PrefaultForWriting(const void* p, size_t bytes);

// v.reserve(count), with the reserved memory faulted in.
template <typename Vector>
void ReserveFaultedIn(Vector& v, size_t count) {
    v.reserve(count);
    PrefaultForWriting(v.data(), count * sizeof(typename Vector::value_type));
}

}  // namespace vexlor::xls
