/*
 * Gives the main window's texts in Chinese or English as views of string literals. Placeholders
 * such as %1 are left for the caller to fill, since nothing here does substitution. Any language
 * value other than kLangChinese gets the English text, and an id outside the enumerators gives an
 * empty view.
 */
#include "text/window_text.h"

#include "text/lang_text.h"

namespace vexlor {

std::string_view WindowTextOf(WindowText id, int lang) {
    const bool zh = lang == kLangChinese;
    auto t = [zh](std::string_view chinese, std::string_view english) {
        return zh ? chinese : english;
    };
    switch (id) {
        case WindowText::DeviceList:
            return t("设备列表", "Device list");
        // StatusDevices takes %1 devices listed and %2 ticked; StatusBatch below takes %1 ended,
        // %2 in the batch and %3 failed, so the caller must pass the arguments in that order.
        case WindowText::StatusDevices:
            return t("设备 %1 台，已勾选 %2 台", "%1 devices, %2 ticked");
        case WindowText::StatusBatch:
            return t("批量操作：%1/%2 台已结束，%3 台失败", "batch: %1 of %2 ended, %3 failed");
        case WindowText::StatusSearching:
            return t("正在搜索设备…", "Searching for devices…");
        case WindowText::StatusClosing:
            return t("正在等待 %1 个任务结束后关闭窗口…",
                     "Waiting for %1 running jobs to end before closing…");
        case WindowText::BatchStillRunning:
            return t("上一批设备仍在处理中，请等待完成后再操作！",
                     "The devices of the last batch are still being handled, wait until they "
                     "have finished!");
        case WindowText::UidWriterMissing:
            return t("此版本不包含烧写UID窗口", "The UID writer is not available in this build!");
        case WindowText::MarkSharedIp:
            return t("另一台列出的设备也使用这个IP地址",
                     "Another listed device has this IP address");
        case WindowText::MarkOutsideSubnet:
            return t("这个IP地址不在网卡的网段内",
                     "This IP address is outside the adapter's subnet");
        case WindowText::MenuCopy:
            return t("复制所选行", "Copy selected rows");
        case WindowText::MenuExportCsv:
            return t("导出列表为CSV…", "Export list to CSV…");
        case WindowText::MenuTickFailed:
            return t("只勾选上一批失败的设备", "Tick the devices that failed in the last batch");
        case WindowText::ExportFailed:
            return t("无法写入文件 %1", "Cannot write the file %1");
        case WindowText::About:
            // About bypasses t() and is the same in every language. The & before A follows the
            // menu convention that marks the next letter as the item's access key.
            return "&About Vexlor...";
        case WindowText::SelectAll:
            return t("全选", "Select all");
        case WindowText::UidWriter:
            return t("烧写UID", "Write UID");
        case WindowText::Ticked:
            return t("已勾选", "ticked");
        case WindowText::NotTicked:
            return t("未勾选", "not ticked");
        case WindowText::RestoreOffer:
            // The %2 stands alone between two newlines, so a list of several lines fits between
            // the count and the question.
            return t("上次运行后有 %1 台设备仍在临时IP地址上：\n%2\n现在将它们改回原来的IP地址吗？",
                     "%1 devices were left on temporary addresses by an earlier run:\n%2\nMove "
                     "them back to their own addresses now?");
        case WindowText::RestoreOfferOnClose:
            // Unlike RestoreOffer, this text tells the user that answering No defers the offer to
            // the next start.
            return t(
                "有 %1 台设备仍在临时IP地址上：\n%2\n关闭前将它们改回原来的IP地址吗？"
                "（否：下次启动时再提示）",
                "%1 devices are still on temporary addresses:\n%2\nMove them back before "
                "closing? (No: the window offers it again at its next start.)");
        // MovedLine, RestoredLine, NotRestoredLine and NotSeenLine each describe one device on one
        // line with no newline of their own. %1 is the device, and the later numbers are addresses
        // in the order the English text shows them.
        case WindowText::MovedLine:
            return t("%1：在 %2，原IP地址 %3", "%1: at %2, own address %3");
        case WindowText::StatusRestoring:
            return t("正在将 %1 台设备改回原来的IP地址…",
                     "Moving %1 devices back to their own addresses…");
        case WindowText::RestoreReport:
            return t("设备IP地址恢复结果：\n%1", "Where the devices are now:\n%1");
        case WindowText::RestoredLine:
            return t("%1：已恢复，在原IP地址 %2", "%1: back at its own address %2");
        case WindowText::NotRestoredLine:
            return t("%1：未恢复，现在在 %2（原IP地址 %3）",
                     "%1: NOT restored, now at %2 (own address %3)");
        case WindowText::NotSeenLine:
            return t("%1：未恢复，没有应答（临时IP地址 %2，原IP地址 %3）",
                     "%1: NOT restored, no answer (temporary address %2, own address %3)");
    }
    return {};
}

}  // namespace vexlor
