#include "uidwriter/uid_search.h"

#include <cstdio>

#include "discovery/search_codec.h"

namespace vexlor {

int RunUidSearch(SearchIPC& engine, CDeviceList& list, std::chrono::milliseconds collect) {
    list = CDeviceList(MergeRule::ByMacAndIp);
    SearchOptions options;
    options.requestCode = kSearchRequestUid;
    options.collect = collect;
    return RunSearch(engine, options, list);
}

std::string ReleaseDateText(const CamInfo& c) {
    char buf[96];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", c.nYear, c.nMonth, c.nDay,
                  c.nHour, c.nMinute, c.nSecond);
    return buf;
}

std::array<std::string, 6> UidListRow(const CamInfo& c, size_t row) {
    return {std::to_string(row + 1), FieldText(c.szUID),     FieldText(c.szIp),
            FieldText(c.szMac),      FieldText(c.szDevType), ReleaseDateText(c)};
}

}  // namespace vexlor
