// The command connection: one connection per command, header first, no reply read unless the
// command has one.
#include <array>

#include "maintenance/command_codec.h"
#include "maintenance/result_codes.h"
#include "maintenance/sys_update.h"
#include "maintenance/tcp_link.h"
#include "text/lang_text.h"
#include "trace/trace.h"

namespace vexlor {

// Callers treat any nonzero result as a failure. The address text is parsed before a socket is
// opened, so bad text returns kResultOther without touching the network. The WaitScope marks the
// job as waiting for the connect only until this method returns.
int CSysUpdate::connectTo(TcpLink& link, std::string_view ip) {
    auto address = ParseIpv4(ip);
    if (!address) return kResultOther;
    if (!link.open()) return kResultCreateSock;
    setWaitAddress(ip);
    WaitScope wait(*this, kWaitConnect, m_options.timeouts.connect);
    if (!link.connect(*address, m_options.commandPort, m_options.timeouts.connect))
        return kResultConnect;
    return kResultOk;
}

// Each call uses its own link, and the TcpLink destructor closes it on every return path. The
// header goes first, then the payload if there is one. No reply is read.
int CSysUpdate::SendCommand(std::string_view ip, uint8_t code, std::span<const uint8_t> payload) {
    TcpLink link;
    if (int r = connectTo(link, ip)) return r;
    const CommandHeader header = BuildCommandHeader(code);
    if (!link.sendAll(header, m_options.timeouts.send)) return kResultSendData;
    // An empty payload sends only the header. Only a failed payload send shows kSendDataError; a
    // failed header send returns the same result silently.
    if (!payload.empty() && !link.sendAll(payload, m_options.timeouts.send)) {
        showText(fixed_text::kSendDataError);
        return kResultSendData;
    }
    return kResultOk;
}

int CSysUpdate::ModifyIPAddress(std::string_view ip, std::string_view newIp, std::string_view mask,
                                std::string_view gateway) {
    // All three addresses must parse before anything is sent. One bad field returns kResultOther
    // and the device is never contacted.
    auto a = ParseIpv4(newIp), m = ParseIpv4(mask), g = ParseIpv4(gateway);
    if (!a || !m || !g) return kResultOther;
    const auto payload = BuildNetworkPayload(*a, *m, *g);
    return SendCommand(ip, kCmdSetNetwork, payload);
}

int CSysUpdate::SetReboot(std::string_view ip) {
    TcpLink link;
    // Only a connect failure is shown to the user; a bad address or a socket that cannot be
    // created is returned without showing anything.
    if (int r = connectTo(link, ip)) {
        if (r == kResultConnect) show(kResultConnect);
        return r;
    }
    if (!link.sendAll(BuildCommandHeader(kCmdReboot), m_options.timeouts.send)) {
        show(kResultRebootSend);
        return kResultRebootSend;
    }
    return kResultOk;
}

int CSysUpdate::SetDefault(std::string_view ip) {
    TcpLink link;
    // Unlike SetReboot, no failure here is shown; the caller gets the result code alone.
    if (int r = connectTo(link, ip)) return r;
    if (!link.sendAll(BuildCommandHeader(kCmdFactoryDefault), m_options.timeouts.send))
        return kResultDefaultSend;
    return kResultOk;
}

int CSysUpdate::HandleError(std::span<const uint8_t> reply) {
    const ReplyVerdict v = InterpretReply(reply);
    // The first byte is read only for tracing, and it is 0 for an empty reply. The returned result
    // comes from InterpretReply.
    const uint8_t code = reply.empty() ? 0 : reply[0];
    switch (v.kind) {
        case ReplyKind::Accepted:
        case ReplyKind::Refused:
            if (code == 0xD7) Trace("ACK_UPDATE_PROTOCOL D7 ");
            return v.result;
        case ReplyKind::UpgradeFailed:
            return v.result;
        case ReplyKind::BadCommand:
            Trace("Bad Command!!!!!!!!!!!! 0x{:02X}", code);
            return v.result;
        case ReplyKind::LanguageList:
            break;
    }
    // A language list needs at least 9 bytes with the marker at index 8. Anything shorter or
    // unmarked counts as success, not as an error.
    if (reply.size() <= 8 || reply[8] != kLanguageListMarker) return kResultOk;
    Trace("zq://-----------------------0");
    const std::string_view list = LanguageListText(reply);
    const std::string_view wanted = TextOf(m_updateInfo.szLangText);
    Trace("0xB4 list={},langtxt={}", list, wanted);
    // The matching position becomes m_nLangNo and the found flag is set. Then the result of
    // SetLang is returned.
    if (auto position = FindLanguageInList(list, wanted)) {
        m_nLangNo = *position;
        m_bLangFound = 1;
        return SetLang();
    }
    return kResultLanguageUnsupported;
}

// Every call raises the read count. The known count rises only for a non-empty reply with an
// interpreted code that InterpretReply does not classify as BadCommand.
bool CSysUpdate::countReply(std::span<const uint8_t> reply) {
    ++m_nRepliesRead;
    const bool known = !reply.empty() && IsInterpretedReplyCode(reply[0]) &&
                       InterpretReply(reply).kind != ReplyKind::BadCommand;
    if (known) ++m_nKnownReplies;
    return known;
}

int CSysUpdate::readReply(TcpLink& link, milliseconds timeout, int silentResult, JobWait what) {
    // The buffer starts zeroed and has a fixed kReplySize, and only one receive fills it. The
    // inner scope ends the wait state before the reply is interpreted.
    std::array<uint8_t, kReplySize> reply{};
    size_t n = 0;
    {
        WaitScope wait(*this, what, timeout);
        n = link.receiveOnce(reply, timeout);
    }
    // Nothing received (closed, error or time-out) returns the caller's silentResult, so each
    // caller decides what silence means.
    if (n == 0) return silentResult;
    countReply(std::span(reply.data(), n));
    // Uninterpreted codes are traced and still count as success.
    if (IsInterpretedReplyCode(reply[0])) return HandleError(reply);
    Trace("Bad Command!!!!!!!!!!!! 0x{:02X}", reply[0]);
    return kResultOk;
}

}  // namespace vexlor
