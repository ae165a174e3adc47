/*
 * Gives the pool control texts in Chinese or English as views of string literals, so the views
 * stay valid for the whole program. Placeholders such as %1 in Status, NoPool, CannotUse,
 * ReservedBy and Aside are left in place; nothing here fills them, so the caller must replace them
 * before showing the text.
 */
#include "text/pool_text.h"

#include "text/lang_text.h"

namespace vexlor {

// Any language value other than kLangChinese gets the English text. An id outside the enumerators
// runs past the switch and gives an empty view.
std::string_view GetPoolText(PoolText id, int language) {
    const bool zh = language == kLangChinese;
    auto t = [zh](std::string_view chinese, std::string_view english) {
        return zh ? chinese : english;
    };
    switch (id) {
        case PoolText::Source:
            return t("号池：", "Pool:");
        case PoolText::Workbook:
            return t("Excel文件", "Excel file");
        case PoolText::Database:
            return t("数据库", "Database");
        case PoolText::DatabaseUrl:
            return t("数据库地址：", "Database URL:");
        case PoolText::Connect:
            return t("连接", "Connect");
        case PoolText::Status:
            return t("工位：%1    空闲：%2    预留：%3    已使用：%4",
                     "Station: %1    free: %2    reserved: %3    used: %4");
        case PoolText::NoPool:
            return t("工位：%1    未打开号池", "Station: %1    no pool open");
        case PoolText::Connecting:
            return t("正在连接数据库…", "Connecting to the database…");
        case PoolText::CannotUse:
            return t("无法使用号池：%1", "The pool cannot be used: %1");
        case PoolText::EnterUrl:
            return t("请输入数据库地址，例如 postgresql://user@host/db",
                     "Enter the database URL, for example postgresql://user@host/db");
        case PoolText::NotConnected:
            return t("号池尚未连接，请先点击【连接】并等待完成",
                     "The pool is not connected yet: press Connect and wait until it answers");
        case PoolText::Busy:
            return t("号池正在使用中，请等待自动更新或参数设置结束后再连接",
                     "The pool is in use: connect when the automatic update or set parameters "
                     "has ended");
        case PoolText::ReservedBy:
            return t("%1：预留 %2", "%1: %2 reserved");
        case PoolText::Aside:
            // The four leading spaces match the gaps between Status's fields, so text appended to
            // a Status line reads as one more field.
            return t("    搁置：%1", "    set aside: %1");
    }
    return {};
}

}  // namespace vexlor
