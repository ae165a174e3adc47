// The firmware upgrade transfer: a handshake, then one connection per package member, in
// archive order. Member data is streamed from the package in fixed chunks and sent in pieces
// of at most 1500 bytes, so a job's memory does not grow with the package.
#include <algorithm>
#include <array>
#include <cstdio>
#include <memory>
#include <vector>

#include "maintenance/command_codec.h"
#include "maintenance/member_stream.h"
#include "maintenance/package_check.h"
#include "maintenance/result_codes.h"
#include "maintenance/sys_update.h"
#include "maintenance/tcp_link.h"
#include "trace/trace.h"

namespace vexlor {

namespace {
using File = std::unique_ptr<FILE, int (*)(FILE*)>;
}  // namespace

int CSysUpdate::UpdateSystemWithIPAddress(std::string_view ip) {
    const std::string path(TextOf(m_updateInfo.szFilePath));
    if (path.empty()) return kResultNoPackage;
    Trace("{}", path);
    Trace("====");
    const PackageCheck check = CheckUpgradePackage(path);
    for (const std::string& line : check.lines) Trace("{}", line);
    if (!check.valid) return kResultBadPackage;
    {  // what the owner shows as the transfer's progress
        int members = 0;
        long long bytes = 0;
        for (const PackageMember& m : check.members) {  // sent in order, to the first gap
            if (!m.present) break;
            ++members, bytes += m.size;
        }
        m_nMembers.store(members, std::memory_order_relaxed);
        m_bytesTotal.store(bytes, std::memory_order_relaxed);
    }
    m_nRepliesRead = m_nKnownReplies = 0;
    // Replies the protocol does not know are stepped over one by one, but a peer that gave
    // not one known reply (a web server, a host sending zeros) took no firmware.
    auto ended = [&] {
        if (m_nKnownReplies > 0) return kResultOk;
        Trace("{} replies to the upgrade, none of them known: not a device", m_nRepliesRead);
        return kResultNoReply;
    };

    {
        TcpLink link;
        if (int r = connectTo(link, ip)) return r;
        if (!link.sendAll(BuildCommandHeader(kCmdProtocolVersion), m_options.timeouts.send) ||
            !link.sendAll(BuildProtocolVersionPayload(), m_options.timeouts.send))
            return kResultSendData;
        if (int r = readReply(link, m_options.timeouts.reply, kResultConnect, kWaitHandshake))
            return r;
    }

    for (size_t i = 0; i < kMaxPackageMembers; ++i) {
        Trace("for i============== {}  max({}) .", i, TextOf(m_updateInfo.szSrcMac));
        m_nStep.store(static_cast<int32_t>(i), std::memory_order_relaxed);
        if (!check.members[i].present) return ended();
        // Between members: a stop never cuts an image short.
        if (StopRequested()) return kResultStopped;
        m_memberSent.store(0, std::memory_order_relaxed);
        m_memberBytes.store(check.members[i].size, std::memory_order_relaxed);
        if (int r = transferMember(i, check.members[i], ip, path)) return r;
        std::this_thread::sleep_for(m_options.memberPause);
    }
    return ended();
}

int CSysUpdate::transferMember(size_t index, const PackageMember& member, std::string_view ip,
                               const std::string& path) {
    const MaintenanceTimeouts& t = m_options.timeouts;
    TcpLink link;
    if (int r = connectTo(link, ip)) return r == kResultConnect ? kResultSendData : r;
    if (member.kind == kKindInstall) {
        if (!link.sendAll(BuildCommandHeader(kCmdInstallAttr), t.send)) return kResultSendData;
        const auto attr = BuildFileAttrPayload(0, static_cast<uint32_t>(member.size));
        if (!link.sendAll(attr, t.send)) show(kMessageFileAttrSend);
    } else {
        if (!link.sendAll(BuildCommandHeader(kCmdReadyUpgrade), t.send)) show(kMessageReadySend);
        if (int r = readReply(link, t.reply, kResultNoReply, kWaitReady)) return r;
    }

    // Read only: a package that may not be written is still a good package.
    File file(std::fopen(path.c_str(), "rb"), &std::fclose);
    if (!file) return kResultOther;
    const StreamEnd end = StreamMember(file.get(), member.dataOffset, member.size,
                                       m_options.chunkBytes, [&](std::span<const uint8_t> piece) {
                                           if (!link.sendAll(piece, t.send)) return false;
                                           const auto n = static_cast<long long>(piece.size());
                                           m_memberSent.fetch_add(n, std::memory_order_relaxed);
                                           m_bytesSent.fetch_add(n, std::memory_order_relaxed);
                                           return true;
                                       });
    if (end == StreamEnd::ReadFailed) {
        Trace("member {} of {} is shorter than its header says", index, path);
        return kResultOther;
    }
    if (end == StreamEnd::SenderStopped) show(kMessageFileSend);
    file.reset();
    return readReply(link, t.flashReply, kResultNoReply, kWaitFlash);
}

}  // namespace vexlor
