/*
 * Gives the UID writer's event and control texts in Chinese or English, and fills their %1 to %9
 * placeholders itself rather than through FillArgs. pattern() picks a string literal by language
 * and returns a view of it. UidText() then walks that pattern once, copying each byte and
 * replacing any percent sign whose following digit names a given argument.
 */
#include "text/uid_text.h"

#include <vector>

#include "text/lang_text.h"

namespace vexlor {

namespace {
// Chinese is chosen only for kLangChinese; every other language value gets the English text. An id
// outside the enumerators falls through to the empty view at the end, and UidText then returns an
// empty string because its loop never runs.
std::string_view pattern(UidTextId id, bool zh) {
    auto t = [zh](std::string_view chinese, std::string_view english) {
        return zh ? chinese : english;
    };
    switch (id) {
        case UidTextId::PortInUse:
            return zh ? "端口被占用，搜索没有进行：请关闭占用搜索端口的程序。"
                      : "Port in use: the search did not run. Close the program that holds the "
                        "search ports.";
        case UidTextId::SearchFailed:
            return t("搜索无法进行（结果 %1）。", "The search could not run (result %1).");
        case UidTextId::NoTemporaryAddress:
            return t("%1 %2：本轮未分配身份：%3", "%1 %2: no identity in this pass: %3");
        case UidTextId::RowNotSettled:
            return t("第 %1 行无法在号池中结算：%2", "Row %1 cannot be settled in the pool: %2");
        case UidTextId::RowStaysReserved:
            return t("第 %1 行仍为预留（没有为它启动任务）：%2",
                     "Row %1 stays reserved (no job was started for it): %2");
        case UidTextId::ReservationsUnread:
            return t("无法读取号池的预留：%1", "Reservations of the pool cannot be read: %1");
        case UidTextId::OldReservation:
            return t("第 %1 行（%2，由未结束的运行为 %3 预留）",
                     "Row %1 (%2, reserved for %3 by a run that did not end)");
        case UidTextId::OldCarried:
            return t("%1：已有设备使用它，标记为已使用。", "%1: a device carries it, marked used.");
        case UidTextId::OldUntouched:
            return t("%1：其设备仍为默认UID，已放回号池。",
                     "%1: its device still has the default UID, back in the pool.");
        case UidTextId::OldKept:
            return t("%1：没有设备以它应答，仍为预留。",
                     "%1: no device answers with it or for it; it stays reserved.");
        case UidTextId::RowReserved:
            return t("第 %1 行（%2）已被工位 %3 为设备 %4 预留：未写入任何数据。",
                     "Row %1 (%2) is reserved by station %3 for the device %4: nothing was "
                     "written.");
        case UidTextId::RowUsed:
            return t("第 %1 行（%2）已使用（可能只写入了UID）：未写入任何数据。请选择空闲的行。",
                     "Row %1 (%2) is used already (perhaps only its UID was written): nothing "
                     "was written. Choose a free row.");
        case UidTextId::RowChanged:
            return t("第 %1 行已不是显示的 %2：未写入任何数据。",
                     "Row %1 no longer holds the UID shown (%2): nothing was written.");
        case UidTextId::TypedNotLogged:
            return t("未写入任何数据：%1", "Nothing was written: %1");
        case UidTextId::TypedResultNotLogged:
            return t("结果未能记入手动写入日志：%1",
                     "The result is not in the log of typed identities: %1");
        case UidTextId::RestartSent:
            return t("重启命令已发送给 %1（设备不回复重启命令）。",
                     "Restart sent to %1 (a device does not answer a restart).");
        case UidTextId::RestartFailed:
            return t("重启 %1 失败：%2", "Restart of %1 failed: %2");
        case UidTextId::RowRefused:
            return t("号池拒绝了第 %1 行的结果（设备 %2）：%3。该设备已停止处理，请检查设备",
                     "The pool refused the result of row %1 (device %2): %3. That device is "
                     "stopped; check it");
        case UidTextId::PoolAway:
            return t(
                "无法连接号池：在其恢复之前不再领取新的 UID（结果保存在本工位的日志中）；"
                "最多等待 %1 秒",
                "The pool cannot be reached: no new identities until it answers (results "
                "are kept in this station's journal); waiting at most %1 s");
        case UidTextId::PoolAwayTooLong:
            return t("号池超过 %1 秒无法连接：自动更新已停止",
                     "The pool could not be reached for more than %1 s: automatic assignment "
                     "stopped");
        case UidTextId::PoolBack:
            return t("号池已恢复连接", "The pool answers again");
        case UidTextId::DeviceAway:
            return t("设备 %1 记录在临时地址 %2 上（原地址 %3）：请先恢复（vexlor-cli restore）",
                     "Device %1 is recorded on the temporary address %2 (its own address %3): "
                     "restore it first (vexlor-cli restore)");
        case UidTextId::NameDeviceList:
            return t("设备列表", "Device list");
        case UidTextId::NameRowUp:
            return t("序号 +1", "Row +1");
        case UidTextId::NameRowDown:
            return t("序号 -1", "Row -1");
        case UidTextId::NameReleaseDate:
            return t("发布日期", "Release date");
        case UidTextId::NameDefaultUid:
            return t("默认UID", "Default UID");
        case UidTextId::NameUpdateUid:
            return t("更新 UID", "Update UID");
        case UidTextId::NameUpdateMac:
            return t("更新 MAC Address", "Update MAC Address");
        case UidTextId::NameStatusPane:
            return t("状态", "Status");
    }
    return {};
}
}  // namespace

std::string UidText(UidTextId id, int language, std::initializer_list<std::string_view> args) {
    // The initializer list is copied into a vector so that the arguments can be indexed by the
    // digit after each percent sign.
    const std::vector<std::string_view> values(args);
    const std::string_view p = pattern(id, language == kLangChinese);
    std::string out;
    for (size_t i = 0; i < p.size(); ++i) {
        // n is the zero-based argument index named by the next character: '1' gives 0 and '9'
        // gives 8. An ASCII character below '1' makes the difference negative, which wraps to a
        // huge size_t and fails the bound check. At the last character n is set to values.size(),
        // so a trailing percent sign is copied unchanged.
        const size_t n = i + 1 < p.size() ? size_t(p[i + 1] - '1') : values.size();
        // A percent sign is replaced only when its digit names a given argument. With args {"7",
        // "no"}, "Row %1 cannot be settled in the pool: %2" becomes "Row 7 cannot be settled in
        // the pool: no", and a %3 would stay as "%3". Only one digit is read, so %10 gives the
        // first argument followed by 0.
        if (p[i] == '%' && n < values.size()) {
            out += values[n];
            // Skipping the digit keeps it out of the output once its argument has been copied.
            ++i;
        } else {
            out += p[i];
        }
    }
    return out;
}

}  // namespace vexlor
