#pragma once
// One device as a search reply describes it. Plain fixed-width record, copied by value.
#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace vexlor {

struct CamInfo {
    char szIp[16];
    char szMask[16];
    char szGateway[16];
    char szMac[18];
    char szDevType[32];
    char szUID[32];
    char szVersion[64];
    int32_t nYear;
    int32_t nMonth;
    int32_t nDay;
    int32_t nHour;
    int32_t nMinute;
    int32_t nSecond;
};

static_assert(std::is_trivially_copyable_v<CamInfo>);
static_assert(offsetof(CamInfo, szIp) == 0);
static_assert(offsetof(CamInfo, szMask) == 16);
static_assert(offsetof(CamInfo, szGateway) == 32);
static_assert(offsetof(CamInfo, szMac) == 48);
static_assert(offsetof(CamInfo, szDevType) == 66);
static_assert(offsetof(CamInfo, szUID) == 98);
static_assert(offsetof(CamInfo, szVersion) == 130);
static_assert(offsetof(CamInfo, nYear) == 196);
static_assert(offsetof(CamInfo, nSecond) == 216);
static_assert(sizeof(CamInfo) == 220);

// A record with every field zero (empty texts, 0.0.0.0 is written by the decoder only).
inline CamInfo MakeEmptyCamInfo() {
    return CamInfo{};
}

}  // namespace vexlor
