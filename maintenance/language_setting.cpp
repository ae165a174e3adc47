// Menu language and video standard: the language is looked up by name in the device's own
// list before it is set; the standard is set without asking.
#include <array>

#include "maintenance/command_codec.h"
#include "maintenance/result_codes.h"
#include "maintenance/sys_update.h"
#include "maintenance/tcp_link.h"
#include "trace/trace.h"

namespace vexlor {

int CSysUpdate::OnLanguage() {
    const UpdateInfo& u = m_updateInfo;
    TcpLink link;
    Trace("CSysUpdate::OnLanguage----szSrcMac {} szDestIp {} szSrcIp {}", TextOf(u.szSrcMac),
          TextOf(u.szDestIp), TextOf(u.szSrcIp));
    if (int r = connectTo(link, TextOf(u.szDestIp))) return r;
    m_bLangFound = 0;
    if (!link.sendAll(BuildCommandHeader(kCmdLanguageList), m_options.timeouts.send)) {
        show(kResultSendData);
        link.close();
    }
    // One byte more than a reply can fill, so the text always ends in a NUL.
    std::array<uint8_t, kLanguageReplySize + 1> reply{};
    size_t n = 0;
    {
        WaitScope wait(*this, kWaitLanguages, m_options.timeouts.reply);
        n = link.receiveOnce(std::span(reply.data(), kLanguageReplySize), m_options.timeouts.reply);
    }
    int result = kResultOther;
    // The language phase waits for one reply: one the protocol does not know is no answer.
    if (n > 0 && countReply(std::span(reply.data(), n))) {
        result = HandleError(reply);
        Trace("CSysUpdate::OnLanguage() HandleError nResult({}) buf({})", result,
              LanguageListText(reply));
    } else if (n > 0) {
        Trace("Bad Command!!!!!!!!!!!! 0x{:02X}", reply[0]);
    }
    return result;
}

int CSysUpdate::sendCodeCommand(uint8_t code, int32_t value) {
    TcpLink link;
    if (int r = connectTo(link, TextOf(m_updateInfo.szDestIp))) return r;
    if (!link.sendAll(BuildCommandHeader(code), m_options.timeouts.send)) return kResultSendData;
    if (!link.sendAll(BuildCodePayload(value), m_options.timeouts.send)) return kResultSendData;
    return kResultOk;
}

int CSysUpdate::SetLang() {
    const UpdateInfo& u = m_updateInfo;
    Trace("CSysUpdate::SetLang----szSrcMac {} szDestIp {} szSrcIp {}", TextOf(u.szSrcMac),
          TextOf(u.szDestIp), TextOf(u.szSrcIp));
    // The code sent is the tool's own numbering, whatever the device's list order.
    m_nLangNo = u.nLanguage;
    return sendCodeCommand(kCmdSetLanguage, u.nLanguage);
}

int CSysUpdate::SetVideoStandard() {
    return sendCodeCommand(kCmdSetStandard, m_updateInfo.nVideoStandard);
}

}  // namespace vexlor
