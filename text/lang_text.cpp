/*
 * Holds the bilingual message table and looks texts up by id and language. The table is a fixed
 * array whose position is the id, and GetLangText() reads it by position after a range check. For
 * English it falls back to EnglishFallback() when a row's English text is empty, so ids 52 and 55
 * to 59 still give an English message. Returned views point into string literals, so they stay
 * valid for the whole program.
 */
#include "text/lang_text.h"

namespace vexlor {

// GetLangText indexes this array by position, not by nId, so each row must sit at the index its id
// names; every row here has nId and nId2 equal to its index. A new text goes at the end with the
// next id, and kLangTextCount must grow with it, because more initializers than the array bound do
// not compile.
const LangTextItem g_LangText[kLangTextCount] = {
    {0, 0, "成功", "Success!"},
    {1, 1, "网卡信息", "Card info"},
    {2, 2, "修改IP", "Modify IP"},
    {3, 3, "IP地址", "IP addresses"},
    {4, 4, "子网掩码", "Subnet Mask"},
    {5, 5, "网关", "Gateway"},
    {6, 6, "获取本地PC信息", "Get Local PC Information"},
    {7, 7, "批量修改IP", "Batch Edit IP"},
    {8, 8, "升级", "Upgrade"},
    {9, 9, "路径", "Path"},
    {10, 10, "语言", "Language"},
    {11, 11, "制式", "Format"},
    {12, 12, "浏览", "Browse"},
    {13, 13, "升级(批量)", "Upgrade (batch)"},
    {14, 14, "重启（可批量）", "Restart (batches)"},
    {15, 15, "恢复出厂默认值（可批量）", "factory default value (batch)"},
    {16, 16, "确定", "OK"},
    {17, 17, "取消", "Cancel"},
    {18, 18, "搜索", "Search"},
    {19, 19, "数量", "NO."},
    {20, 20, "IP", "IP"},
    {21, 21, "MAC", "MAC"},
    {22, 22, "设备类型", "DeviceType"},
    {23, 23, "版本", "Version"},
    {24, 24, "创建sock失败!", "Create sock fail!"},
    {25, 25, "绑定sock失败!", "bind sock fail!"},
    {26, 26, "发送失败!", "sendto fail!"},
    {27, 27, "请选择升级文件!", "Please select the upgrade file！"},
    {28, 28, "文件错误,请更换匹配的升级文件!", "File error, replace the matching upgrade file!"},
    {29, 29, "连接失败,请检查网络是否正常!",
     "Connection fails, check whether the network is normal!"},
    {30, 30, "发送数据失败,请检查网络是否正常!",
     "Sending data fails, check whether the network is normal!"},
    {31, 31, "socket没有接收到返回信息,请检查网络是否正常!",
     "socket does not receive a return message, check whether the network is normal!"},
    {32, 32, "0xBA返回错误，请更换匹配的升级包!",
     "0xBA returns an error, replace the matching upgrade package!"},
    {33, 33, "不支持这种语言!", "does not support this language!"},
    {34, 34, "升级失败!", "dUpdate Failed!"},
    {35, 35, "协议版本错误!", "Protocol Version Error!"},
    {36, 36, "升级包版本错误，请更换匹配的升级包!",
     "Version upgrade package error, replace the matching upgrade package!"},
    {37, 37, "0xDA返回错误，请更换匹配的升级包!",
     "0xDA returns an error, replace the matching upgrade package!"},
    {38, 38, "SendFileAttr 发送数据失败,请检查网络!",
     "SendFile Attr send data fails, check the network!"},
    {39, 39, "SendCmdReadyUpgrade 发送数据失败,请检查网络!",
     "SendCmd Ready Upgrade sending data fails, check the network!"},
    {40, 40, "SendFile 发送数据失败,请检查网络!", "SendFile send data fails, check the network!"},
    {41, 41, "发送的数据错误 - 重新启动", "Send data error -- Reboot"},
    {42, 42, "发送的数据错误 - 设为默认", "Send data error --Set Default"},
    {43, 43, "HTTP端口", "Http Port"},
    {44, 44, "升级状态", "Updata State"},
    {45, 45, "未升级", "No Updata"},
    {46, 46, "升级中", "UpdataIng"},
    {47, 47, "升级完成", "Updataed"},
    {48, 48, "ip为空", "ip null"},
    {49, 49, "创建Excel对象失败", "Create Excel Object fail!"},
    {50, 50, "加载EXCEL失败", "Load Excel fail"},
    {51, 51, "没用可用的UID,请更新文件", "The uid had been used,please change file"},
    {52, 52, "请选择设备", ""},
    {53, 53, "默认UID匹配不成功", "Not match default UID"},
    {54, 54, "时间不匹配", "Not match default date"},
    {55, 55, "已使用信息写入Excel失败", ""},
    {56, 56, "烧录失败。原因：参数错误，请检查【UID】是否正确", ""},
    {57, 57, "MAC 值不合法，请检查【MAC】是否正确", ""},
    {58, 58, "MAC 地址长度不合法，请检查【MAC】是否正确", ""},
    {59, 59, "其他错误", ""},
    // Added: the UID was written and the MAC was not.
    {60, 60, "烧录失败。原因：MAC写入失败，请检查网络是否正常!",
     "Write fails: the MAC was not written, check whether the network is normal!"},
    // Added: the owner stopped the job (an interrupt).
    {61, 61, "已中止，未完成的操作没有继续", "Stopped: what was not finished was not continued"},
    // Added: the temporary address checked on the wire.
    {62, 62, "没有空闲的临时IP地址，设备未被移动",
     "No free temporary IP address: the device was not moved"},
    {63, 63, "临时IP地址上有其他设备应答，未发送任何数据，设备已移回",
     "Another device answers at the temporary IP address: nothing was sent, the device was moved "
     "back"},
    {64, 64, "设备在临时IP地址上无应答，未发送任何数据，设备已移回",
     "The device does not answer at the temporary IP address: nothing was sent, the device was "
     "moved back"},
    // Added: a job cut off by an end at once (a second interrupt).
    {65, 65, "已被强行中断：操作未完成，设备可能仍在临时IP地址上",
     "Cut off by an end at once: not finished, the device may still be on its temporary IP "
     "address"},
    // Added: the new address of an IP change checked on the wire.
    {66, 66, "新IP地址已被其他设备或主机占用，未发送任何数据",
     "The new IP address is held by another device or host: nothing was sent"},
};

// Only the ids whose table row has an empty English text have a case here; any other id gives an
// empty view. GetLangText calls this only when the row's English text is empty.
std::string_view EnglishFallback(int id) {
    switch (id) {
        case 52:
            return "Please select the device!";
        case 55:
            return "Writing the used mark into the Excel file failed!";
        case 56:
            return "Write fails: wrong parameter, check whether the [UID] is right!";
        case 57:
            return "MAC value is invalid, check whether the [MAC] is right!";
        case 58:
            return "MAC address length is invalid, check whether the [MAC] is right!";
        case 59:
            return "Other error!";
        default:
            return {};
    }
}

std::string_view GetLangText(int id, int language) {
    // Negative ids and ids at or past kLangTextCount are turned away before indexing, so -1 or 67
    // gives an empty view instead of reading outside the array.
    if (id < 0 || id >= kLangTextCount) return {};
    if (language == kLangChinese) return g_LangText[id].szChinese;
    // A language that is neither Chinese nor English gives an empty view. Unlike the fleet, pool,
    // UID and window texts, nothing here defaults to English.
    if (language != kLangEnglish) return {};
    const std::string_view english = g_LangText[id].szEnglish;
    // Example: id 52 in English finds an empty szEnglish and returns "Please select the device!"
    // from EnglishFallback, while id 16 returns "OK" straight from the table.
    return english.empty() ? EnglishFallback(id) : english;
}

}  // namespace vexlor
