#pragma once
// The bilingual text table. Texts are stored as UTF-8; result codes of maintenance jobs and
// workbook operations are ids of this table.
#include <string_view>

namespace vexlor {

enum UiLanguage : int { kLangChinese = 0, kLangEnglish = 1 };

struct LangTextItem {
    int nId;
    int nId2;
    const char* szChinese;
    const char* szEnglish;
};

inline constexpr int kLangTextCount = 67;
extern const LangTextItem g_LangText[kLangTextCount];

// Text of `id` in `language` (0 Chinese, 1 English); empty for any other language or an id
// outside the table. Where the table has no English text (52, 55 to 59), English gets the
// text of EnglishFallback, so that no message box is ever empty.
std::string_view GetLangText(int id, int language);
std::string_view EnglishFallback(int id);

// Fixed texts shown outside the table, whatever the interface language.
namespace fixed_text {
inline constexpr std::string_view kSelectDevice = "请选择设备!";
inline constexpr std::string_view kUseBatchModify = "批量修改，请选择【批量修改】";
inline constexpr std::string_view kSetFailAllEmpty =
    "设置失败，请确认【IP地址】、【子网掩码】、【网关】是否为空！";
inline constexpr std::string_view kSetFailIpEmpty = "设置失败，请确认【IP地址】是否为空或是否为0！";
inline constexpr std::string_view kSetFailMaskGatewayEmpty =
    "设置失败，请确认【子网掩码】、【网关】是否为空！";
inline constexpr std::string_view kNoAdapter = "找不到网卡信息，请确认网卡已启动";
inline constexpr std::string_view kSelectUpgradeDevice = "请选择需要升级的设备";
inline constexpr std::string_view kSelectUpgradeFile = "请选择升级文件";
inline constexpr std::string_view kLastOctetInRange = "请改变设备的IP地址的最后一位不在200~254内";
inline constexpr std::string_view kCreateSockFail = "Create sock fail";
inline constexpr std::string_view kBindSockFail = "bind sock fail";
inline constexpr std::string_view kSendtoFail = "sendto fail";
inline constexpr std::string_view kSendDataError = "Send data error!";
inline constexpr std::string_view kPortInUse = "端口被占用";
inline constexpr std::string_view kNoAdaptersFound = "No Network Adapters Found on System.\r\n";
}  // namespace fixed_text

}  // namespace vexlor
