/*
 * Maps each fleet text id to its pattern in Chinese or English and fills its %n placeholders.
 * pattern() picks the language and returns a view of a string literal, which stays valid for the
 * whole program. FleetText() hands that pattern and the caller's arguments to FillArgs, the same
 * substitution the batch texts use, so both families follow one placeholder rule.
 */
#include "text/fleet_text.h"

#include "text/batch_text.h"
#include "text/lang_text.h"

namespace vexlor {

namespace {
// Any language value other than kLangChinese gets the English pattern rather than an empty one,
// including an unknown value: language 5 with AllAdapters gives "All adapters".
std::string_view pattern(FleetTextId id, bool zh) {
    auto t = [zh](std::string_view chinese, std::string_view english) {
        return zh ? chinese : english;
    };
    // Every FleetTextId enumerator has a case here. An added id needs a case with both languages,
    // or it ends at the empty pattern below.
    switch (id) {
        case FleetTextId::AllAdapters:
            return t("所有网卡", "All adapters");
        case FleetTextId::ComeBackChanged:
            return t("已升级：%1 → %2", "Upgraded: %1 → %2");
        case FleetTextId::ComeBackSame:
            return t("版本未变：%1（升级包可能是相同的固件）",
                     "Version unchanged: %1 (the package may hold the same firmware)");
        case FleetTextId::ComeBackNotBack:
            return t("重启后 %1 秒内未应答", "Did not answer within %1 s of its restart");
        case FleetTextId::ComeBackWaiting:
            return t("等待设备重启后应答：%1 秒，最多 %2 秒",
                     "Waiting for the device to answer after its restart: %1 s of at most %2 s");
        case FleetTextId::ExportReport:
            return t("导出报告", "Export report");
        case FleetTextId::ReportWritten:
            return t("报告已写入：%1", "Report written: %1");
        case FleetTextId::ReportFailed:
            return t("报告无法写入：%1", "The report could not be written: %1");
        case FleetTextId::FilterLabel:
            return t("筛选", "Filter");
        case FleetTextId::FilterAllTypes:
            return t("所有类型", "All types");
        case FleetTextId::FilterAllVersions:
            return t("所有版本", "All versions");
        case FleetTextId::FilterTypeBox:
            return t("按类型筛选", "Filter by type");
        case FleetTextId::FilterVersionBox:
            return t("按版本筛选", "Filter by version");
        case FleetTextId::CountsLine:
            return t("显示 %1 / %2 台设备 · %3 种类型 · %4 个版本",
                     "%1 of %2 devices shown · types: %3 · versions: %4");
        case FleetTextId::ColDevice:
            return t("设备", "Device");
        case FleetTextId::ColMac:
            return t("MAC", "MAC");
        case FleetTextId::ColType:
            return t("类型", "Type");
        case FleetTextId::ColAdapter:
            return t("网卡", "Adapter");
        case FleetTextId::ColBefore:
            return t("升级前版本", "Version before");
        case FleetTextId::ColAfter:
            return t("升级后版本", "Version after");
        case FleetTextId::ColResult:
            return t("结果代码", "Result code");
        case FleetTextId::ColText:
            return t("结果", "Result");
        case FleetTextId::ColTemporary:
            return t("临时IP地址", "Temporary address");
        case FleetTextId::ColStart:
            return t("开始时间", "Start");
        case FleetTextId::ColEnd:
            return t("结束时间", "End");
        case FleetTextId::ColPackage:
            return t("升级包", "Package");
        case FleetTextId::ColChecksum:
            return t("校验和 (SHA-256)", "Checksum (SHA-256)");
        case FleetTextId::ColCheck:
            return t("重启后", "After the restart");
    }
    // Reached only by a value outside the enumerators, such as a cast integer; FleetText then
    // passes an empty pattern on to FillArgs.
    return {};
}
}  // namespace

// Example: CountsLine in English with args {"3", "10", "2", "4"} gives "3 of 10 devices shown ·
// types: 2 · versions: 4", with FillArgs replacing %1 to %4 by the arguments in order.
std::string FleetText(FleetTextId id, int language, std::initializer_list<std::string_view> args) {
    return FillArgs(pattern(id, language == kLangChinese), args);
}

}  // namespace vexlor
