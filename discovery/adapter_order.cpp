#include "discovery/adapter_order.h"

#include <algorithm>

namespace vexlor {

bool IsLoopbackAdapter(const NetCardEntry& adapter) {
    return adapter.strIp.rfind("127.", 0) == 0;
}

std::vector<NetCardEntry> OrderAdaptersForUser(std::vector<NetCardEntry> adapters) {
    std::stable_partition(adapters.begin(), adapters.end(),
                          [](const NetCardEntry& a) { return !IsLoopbackAdapter(a); });
    return adapters;
}

}  // namespace vexlor
