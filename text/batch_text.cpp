/*
 * Picks the Chinese or English pattern for each batch-operation message and fills its numbered
 * placeholders %1 to %9 with the caller's arguments. BatchText asks pattern for the text of an id,
 * then hands it to FillArgs, which replaces placeholders in one left-to-right pass. The patterns
 * are string literals returned as views, and every result is a newly built string. Some patterns,
 * such as FiguresRunning with its %3 and %5, are meant to take already formatted fragments like
 * FiguresBytes or FiguresLeft as arguments.
 */
#include "text/batch_text.h"

#include <vector>

#include "text/lang_text.h"

namespace vexlor {

namespace {
// The lambda picks one of each literal pair, so a case adds both languages in one line. An id that
// matches no case falls through to the empty view, and BatchText then returns an empty string.
std::string_view pattern(BatchTextId id, bool zh) {
    auto t = [zh](std::string_view chinese, std::string_view english) {
        return zh ? chinese : english;
    };
    switch (id) {
        case BatchTextId::CloseWhileRunning:
            return t(
                "批量操作尚未结束：%2 台设备中还有 %1 台未完成。停止并关闭窗口吗？\n"
                "不再启动新的设备；正在运行的任务在下一个安全点停止（不会截断正在发送的固件），"
                "并把设备改回原来的IP地址；窗口在它们结束后关闭。",
                "The batch has not ended: %1 of its %2 devices are not done yet. Stop it and "
                "close the window?\nNo further device is started; running jobs stop at their "
                "next safe point (no image is cut short) and give their devices their own "
                "addresses back; the window closes when they have ended.");
        case BatchTextId::TickFailedButton:
            return t("勾选失败的设备", "Tick failed devices");
        case BatchTextId::StopButton:
            return t("停止", "Stop");
        case BatchTextId::StopButtonTip:
            return t(
                "停止批量操作：不再启动新的设备，正在运行的任务在下一个安全点停止"
                "（不会截断正在发送的固件），并把设备改回原来的IP地址",
                "Stop the batch: no further device starts; running jobs stop at their next "
                "safe point (no image is cut short) and give their devices their own "
                "addresses back");
        case BatchTextId::StatusStopping:
            return t("正在停止：%1 个任务在下一个安全点结束…",
                     "Stopping: %1 jobs end at their next safe point…");
        case BatchTextId::BatchProgressName:
            return t("批量进度", "Batch progress");
        case BatchTextId::StateWaiting:
            return t("等待中", "Waiting");
        case BatchTextId::StateWorking:
            return t("进行中", "Working");
        case BatchTextId::StateStopped:
            return t("已停止", "Stopped");
        case BatchTextId::StateFailed:
            return t("失败", "Failed");
        case BatchTextId::StateRestartSent:
            return t("已发送重启", "Restart sent");
        case BatchTextId::StateDefaultSent:
            return t("已发送恢复出厂", "Reset sent");
        case BatchTextId::StateAddressSent:
            return t("已发送新IP", "New IP sent");
        case BatchTextId::StateDone:
            return t("完成", "Done");
        case BatchTextId::DetailMember:
            return t("正在发送第 %1/%2 个文件：%3 / %4", "Sending member %1 of %2: %3 of %4");
        case BatchTextId::WaitMove:
            return t("等待设备使用临时IP地址：%1 秒（最多 %2 秒）",
                     "Waiting for the device to take its temporary address: %1 s of at most %2 s");
        case BatchTextId::WaitConnect:
            return t("等待设备接受连接：%1 秒（最多 %2 秒）",
                     "Waiting for the device to accept the connection: %1 s of at most %2 s");
        case BatchTextId::WaitReply:
            return t("等待设备回复：%1 秒（最多 %2 秒）",
                     "Waiting for the device to answer: %1 s of at most %2 s");
        case BatchTextId::WaitFlash:
            return t("等待设备写入闪存：%1 秒（最多 %2 秒）",
                     "Waiting for the device to write its flash: %1 s of at most %2 s");
        case BatchTextId::FiguresRunning:
            return t("设备 %1/%2%3 · 已用 %4%5", "%1 of %2 devices%3 · %4 elapsed%5");
        case BatchTextId::FiguresBytes:
            return t(" · %1/%2", " · %1 of %2");
        case BatchTextId::FiguresLeft:
            return t(" · 约剩 %1", " · about %1 left");
        case BatchTextId::AutoLine:
            return t("%1（%2）· 第 %3 行 %4 · %5", "%1 (%2) · row %3 %4 · %5");
        case BatchTextId::AutoCounts:
            return t("自动更新：已写入 %1 · 失败 %2 · 剩余 %3",
                     "Automatic: written %1 · failed %2 · left %3");
        case BatchTextId::FiguresEnded:
            return t("设备 %1/%2%3 · 用时 %4", "%1 of %2 devices%3 · took %4");
    }
    return {};
}
}  // namespace

// The index after '%' is the next character minus '1', so "%3" takes args[2], and FillArgs("%1 of
// %2", {"3", "5"}) gives "3 of 5". Only one digit is read, so "%10" is %1 followed by '0'. A '%'
// at the end, "%0" (which wraps to a huge size_t), any non-digit, or an index with no argument
// copies the '%' itself, so "%2" stays in the text when one argument is given. Inserted values are
// not scanned again, so an argument holding "%1" comes out unchanged.
std::string FillArgs(std::string_view p, std::initializer_list<std::string_view> args) {
    const std::vector<std::string_view> values(args);
    std::string out;
    for (size_t i = 0; i < p.size(); ++i) {
        // This is computed for every character, not only '%'. At the last character it uses
        // values.size() so that the bounds check below fails and nothing past the end is read.
        const size_t n = i + 1 < p.size() ? size_t(p[i + 1] - '1') : values.size();
        if (p[i] == '%' && n < values.size()) {
            out += values[n];
            ++i;
        } else {
            out += p[i];
        }
    }
    return out;
}

// Any language value other than kLangChinese gets the English text.
std::string BatchText(BatchTextId id, int language, std::initializer_list<std::string_view> args) {
    return FillArgs(pattern(id, language == kLangChinese), args);
}

}  // namespace vexlor
