#include "uidwriter/pool_factory.h"

#include <cstdlib>

#include "uidwriter/uid_workbook.h"
#include "uidwriter/workbook_pool.h"

#ifndef _WIN32
#include <unistd.h>
#endif

namespace vexlor {

std::string DefaultStationName() {
#ifdef _WIN32
    if (const char* name = std::getenv("COMPUTERNAME")) return name;
#else
    char name[256] = {};
    if (::gethostname(name, sizeof name - 1) == 0 && name[0] != '\0') return name;
#endif
    return "station";
}

OpenedPool OpenIdentityPool(const PoolSource& source) {
    OpenedPool opened;
    if (source.workbook.empty()) {
        opened.code = kWorkbookNoPath;
        opened.error = "no workbook chosen";
        return opened;
    }
    const std::filesystem::path path(std::u8string(source.workbook.begin(), source.workbook.end()));
    auto pool = std::make_unique<WorkbookPool>(
        path, source.station.empty() ? DefaultStationName() : source.station, source.lockTimeout);
    std::vector<int> marked;
    opened.code = pool->Open(marked);
    if (opened.code != kWorkbookOk) {
        opened.error = pool->LastError();
        return opened;
    }
    for (int row : marked)
        opened.notices.push_back("Row " + std::to_string(row) +
                                 " was written into a device (identity log) but not marked: "
                                 "marked now.");
    opened.pool = std::move(pool);
    return opened;
}

}  // namespace vexlor
