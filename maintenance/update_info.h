#pragma once
// The update request record: what one job asks of one device. A plain record of fixed-width
// fields, zero-filled by its creator and copied by value into a job.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <type_traits>

namespace vexlor {

enum UpdateType : int32_t {
    SYSTEM_UPDATE = 0,
    SYSTEM_REBOOT = 1,
    SYSTEM_DEFAULT = 2,
    SYSTEM_MODIFY_IP = 3,
    SYSTEM_UID_MAC = 4,
    SYSTEM_UID = 5,
    SYSTEM_MAC = 6,
};

inline constexpr int32_t kNotRequested = -1;  // nLanguage / nVideoStandard: leave it alone

struct UpdateInfo {
    char szSrcMac[18];
    char szSrcIp[32];
    char szMask[32];
    char szGateway[32];
    int32_t nUpdateType;
    int32_t nLanguage;
    char szNewMac[18];
    char szDestIp[32];
    char szUID[38];
    int32_t nIndex;
    int32_t nVideoStandard;
    int32_t nUiLanguage;
    char szFilePath[260];
    char szLangText[32];
    char szLocalIp[32];
    // Not in the record's first 548 bytes: nonzero when another listed device reports the same szSrcIp.
    // A connection to that address may reach either device, so the job reaches this one by
    // its MAC (see CSysUpdate) and never over TCP at szSrcIp.
    int32_t bByMac;
    // Nonzero when szDestIp was planned by the batch from its range of addresses rather than
    // typed: an IP change may then give the next free address of the range instead.
    int32_t bDestPlanned;
    // The mask of the adapter szLocalIp (empty: not known). A device whose own address lies
    // outside the adapter's subnet cannot be reached there by a connection or a unicast search:
    // its jobs reach it by its MAC and look for it by broadcast.
    char szLocalMask[16];
};

static_assert(std::is_trivially_copyable_v<UpdateInfo>);
static_assert(offsetof(UpdateInfo, szSrcIp) == 18);
static_assert(offsetof(UpdateInfo, nUpdateType) == 116);
static_assert(offsetof(UpdateInfo, szNewMac) == 124);
static_assert(offsetof(UpdateInfo, szUID) == 174);
static_assert(offsetof(UpdateInfo, nIndex) == 212);
static_assert(offsetof(UpdateInfo, szFilePath) == 224);
static_assert(offsetof(UpdateInfo, szLocalIp) == 516);
static_assert(offsetof(UpdateInfo, bByMac) == 548);  // the record's first 548 bytes come first
static_assert(sizeof(UpdateInfo) == 572);

// A zero-filled record with nothing requested.
inline UpdateInfo MakeUpdateInfo() {
    UpdateInfo info{};
    info.nLanguage = kNotRequested;
    info.nVideoStandard = kNotRequested;
    return info;
}

// Copies at most N-1 characters and always terminates: a field never overflows into the next.
template <size_t N>
void SetText(char (&field)[N], std::string_view text) {
    const size_t n = text.size() < N - 1 ? text.size() : N - 1;
    std::memset(field, 0, N);
    if (n > 0) std::memcpy(field, text.data(), n);  // an empty view may have no data at all
}

// The text of a field up to its NUL, never past its end.
template <size_t N>
std::string_view TextOf(const char (&field)[N]) {
    const void* nul = std::memchr(field, 0, N);
    return {field, nul ? static_cast<size_t>(static_cast<const char*>(nul) - field) : N};
}

}  // namespace vexlor
