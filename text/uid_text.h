#pragma once
// Texts of the UID writer's events (its search, the automatic assignment, set parameters,
// typed writes and restarts) in the interface language. They are not result codes, so they
// stay out of the main table. %1, %2, ... are filled by UidText().
#include <initializer_list>
#include <string>
#include <string_view>

namespace vexlor {

enum class UidTextId {
    PortInUse,             // both search ports are taken
    SearchFailed,          // %1: the engine's result
    NoTemporaryAddress,    // %1 MAC, %2 address, %3 why
    RowNotSettled,         // %1 row, %2 the pool's words
    RowStaysReserved,      // %1 row, %2 the pool's words (no job was started for it)
    ReservationsUnread,    // %1 the pool's words
    OldReservation,        // %1 row, %2 UID, %3 device MAC
    OldCarried,            // %1 = OldReservation's text
    OldUntouched,          // %1 = OldReservation's text
    OldKept,               // %1 = OldReservation's text
    RowReserved,           // %1 row, %2 UID, %3 station, %4 device
    RowUsed,               // %1 row, %2 UID
    RowChanged,            // %1 row, %2 the UID shown
    TypedNotLogged,        // %1 why: nothing was written
    TypedResultNotLogged,  // %1 why
    RestartSent,           // %1 device MAC: the command left; a restart is never answered
    RestartFailed,         // %1 device MAC, %2 the result's text
    RowRefused,            // %1 row, %2 device MAC, %3 the pool's words
    PoolAway,              // %1 seconds waited at most
    PoolAwayTooLong,       // %1 seconds
    PoolBack,
    DeviceAway,  // %1 device MAC, %2 temporary address, %3 its own address (the journal's)
    // Names that the window adds for assistive technology (controls without a text of their
    // own in the window's design).
    NameDeviceList,
    NameRowUp,    // the row spin's up arrow
    NameRowDown,  // and its down arrow
    NameReleaseDate,
    NameDefaultUid,
    NameUpdateUid,   // the "更新" button of the typed UID
    NameUpdateMac,   // and of the typed MAC
    NameStatusPane,  // the pane of events
};

std::string UidText(UidTextId id, int language, std::initializer_list<std::string_view> args = {});

// The UID writer window's fixed captions (both windows show them whatever the language).
namespace uid_window_text {
inline constexpr const char* kCaption = "Scoutline QK office2003";
inline constexpr const char* kSearchGroup = "设备搜索";
inline constexpr const char* kAdapter = "网卡信息：";
inline constexpr const char* kSearch = "搜索";
inline constexpr const char* kPoolGroup = "读写EXCEL信息";
inline constexpr const char* kFile = "导入文件：";
inline constexpr const char* kBrowse = "浏览...";
inline constexpr const char* kRow = "序号：";
inline constexpr const char* kCheckDate = "匹配时间";
inline constexpr const char* kSetParams = "参数设置";
inline constexpr const char* kCheckDefault = "默认匹配";
inline constexpr const char* kCheckAdd = "序号自增(每点一次参数设置)";
inline constexpr const char* kUid = "UID:";
inline constexpr const char* kModifyGroup = "修改信息";
inline constexpr const char* kMac = "MAC Address：";
inline constexpr const char* kUpdate = "更新";
inline constexpr const char* kRestart = "重启";
inline constexpr const char* kClose = "关闭";
inline constexpr const char* kSelectOneDevice = "请选择一个设备";
inline constexpr const char* kHeaders[] = {"序号",    "UID",      "IP地址",
                                           "MAC地址", "设备类型", "发布日期"};
}  // namespace uid_window_text

}  // namespace vexlor
