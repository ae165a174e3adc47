#include "maintenance/sys_update.h"

#include <system_error>

#include "maintenance/datagram_sender.h"
#include "maintenance/mac_datagram.h"
#include "maintenance/result_codes.h"
#include "text/lang_text.h"
#include "trace/trace.h"

namespace vexlor {

namespace {
int datagramResult(DatagramSendResult r) {
    switch (r) {
        case DatagramSendResult::Sent:
            return kResultOk;
        case DatagramSendResult::NoSocket:
            return kResultCreateSock;
        case DatagramSendResult::NoBind:
            return kResultBindSock;
        case DatagramSendResult::NotSent:
            return kResultSendto;
    }
    return kResultOther;
}
}  // namespace

CSysUpdate::CSysUpdate() {
    m_updateInfo = UpdateInfo{};
}

CSysUpdate::~CSysUpdate() {
    Wait();
}

void CSysUpdate::SetOptions(const MaintenanceOptions& options) {
    m_options = options;
}

bool CSysUpdate::Running() const {
    return !m_threadDone.load(std::memory_order_acquire);
}

bool CSysUpdate::Prepare(const UpdateInfo& info) {
    if (Running()) return false;
    Wait();
    m_updateInfo = info;
    m_nStep.store(0, std::memory_order_relaxed);
    m_nResult.store(kResultOk, std::memory_order_relaxed);
    m_nExcelRow = 0;
    m_nMacResult = kMacNotWritten;
    m_nIndex = info.nIndex;
    m_bBusy.store(1, std::memory_order_release);
    return true;
}

bool CSysUpdate::Start() {
    if (Running()) return false;
    Wait();
    m_bBusy.store(1, std::memory_order_release);
    m_threadDone.store(false, std::memory_order_release);
    try {
        m_thread = std::thread([this] {
            UpdateSystem();
            m_threadDone.store(true, std::memory_order_release);
        });
    } catch (const std::system_error&) {
        m_threadDone.store(true, std::memory_order_release);
        m_nResult.store(kResultOther, std::memory_order_release);
        m_bBusy.store(0, std::memory_order_release);
        return false;
    }
    return true;
}

void CSysUpdate::Wait() {
    if (m_thread.joinable()) m_thread.join();
}

JobSnapshot CSysUpdate::Snapshot() const {
    JobSnapshot s;
    // Busy first: once it reads 0, the result stored before it is visible.
    s.busy = m_bBusy.load(std::memory_order_acquire) != 0;
    s.result = m_nResult.load(std::memory_order_acquire);
    s.step = m_nStep.load(std::memory_order_relaxed);
    s.index = m_nIndex;
    return s;
}

std::string_view CSysUpdate::GetLangText(int code) const {
    return vexlor::GetLangText(code, m_updateInfo.nUiLanguage);
}

void CSysUpdate::show(int textId) {
    showText(GetLangText(textId));
}

void CSysUpdate::showText(std::string_view text) {
    Trace("CSysUpdate message '{}' for {}", text, TextOf(m_updateInfo.szSrcMac));
    if (m_pNotifier) m_pNotifier->showMessage(text);
}

int CSysUpdate::checkAddresses() const {
    const UpdateInfo& u = m_updateInfo;
    std::string_view used[4];
    size_t n = 0;
    switch (u.nUpdateType) {
        case SYSTEM_REBOOT:
        case SYSTEM_DEFAULT:
            used[n++] = TextOf(u.szSrcIp);
            break;
        case SYSTEM_UID_MAC:
            if (TextOf(u.szDestIp).empty()) {
                used[n++] = TextOf(u.szSrcIp);
                break;
            }
            [[fallthrough]];
        case SYSTEM_UPDATE:
        case SYSTEM_MODIFY_IP:
        case SYSTEM_UID:
        case SYSTEM_MAC:
            used[n++] = TextOf(u.szDestIp);
            used[n++] = TextOf(u.szSrcIp);
            used[n++] = TextOf(u.szMask);
            used[n++] = TextOf(u.szGateway);
            break;
        default:
            break;
    }
    for (size_t i = 0; i < n; ++i) {
        if (!ParseIpv4(used[i])) {
            Trace("CSysUpdate::UpdateSystem address '{}' is not an IPv4 address", used[i]);
            return kResultOther;
        }
    }
    return kResultOk;
}

int CSysUpdate::ModifyIPAddress_ByMac(std::string_view newIp, std::string_view mac) {
    Trace("ModifyIPAddress_ByMac");
    auto ip = ParseIpv4(newIp);
    if (!ip || mac.size() > kMacFieldSize) return kResultOther;
    const MacDatagram d = BuildSetIpDatagram(mac, *ip);
    uint16_t bound = 0;
    const DatagramRoute route{TextOf(m_updateInfo.szLocalIp), uint16_t(m_nLocalPort),
                              kDatagramFallbackPort, m_options.broadcastAddress,
                              m_options.jobDestPort};
    const DatagramSendResult r = SendBroadcastDatagram(route, d, &bound);
    // Once the first port was taken, this job's later datagrams try the fallback first.
    if (r == DatagramSendResult::NoBind || bound == kDatagramFallbackPort)
        m_nLocalPort = kDatagramFallbackPort;
    return datagramResult(r);
}

int CSysUpdate::SetReboot_ByMac(std::string_view mac) {
    Trace("SetReboot_ByMac enter");
    if (mac.size() > kMacFieldSize) return kResultOther;
    const MacDatagram d = BuildRebootDatagram(mac);
    const DatagramRoute route{TextOf(m_updateInfo.szLocalIp), kDatagramPort, kDatagramFallbackPort,
                              m_options.broadcastAddress, m_options.windowDestPort};
    const int r = datagramResult(SendBroadcastDatagram(route, d));
    if (r == kResultOk) Trace("SetReboot_ByMac end");
    return r;
}

int CSysUpdate::restoreNetwork() {
    const UpdateInfo& u = m_updateInfo;
    return ModifyIPAddress(TextOf(u.szDestIp), TextOf(u.szSrcIp), TextOf(u.szMask),
                           TextOf(u.szGateway));
}

int CSysUpdate::runUpdate() {
    const UpdateInfo& u = m_updateInfo;
    if (int bad = checkAddresses()) return bad;
    // The job's result is its first failure: a later step that succeeds must not hide a
    // firmware that was not written.
    int firstFailure = kResultOk;
    auto note = [&](int r) {
        if (firstFailure == kResultOk) firstFailure = r;
    };
    bool upgradeRan = false;
    int upgradeResult = kResultOk;
    if (int r = ModifyIPAddress_ByMac(TextOf(u.szDestIp), TextOf(u.szSrcMac))) {
        note(r);
    } else {
        std::this_thread::sleep_for(m_options.moveWait);
        if (!TextOf(u.szFilePath).empty()) {
            upgradeResult = UpdateSystemWithIPAddress(TextOf(u.szDestIp));
            upgradeRan = true;
            note(upgradeResult);
            Trace("CSysUpdate::UpdateSystem() UpdateSystemWithIPAddress bUpdateBios({})",
                  upgradeResult);
        }
    }
    if (u.nLanguage != kNotRequested) {
        int r = OnLanguage();
        note(r);
        Trace("CSysUpdate::UpdateSystem() OnLanguage bUpdate({})", r);
    }
    if (u.nVideoStandard != kNotRequested) note(SetVideoStandard());
    restoreNetwork();
    if (upgradeRan && upgradeResult == kResultOk) {
        SetReboot_ByMac(TextOf(u.szSrcMac));
        m_nStep.store(10, std::memory_order_relaxed);
    }
    Trace("CSysUpdate::UpdateSystem----szMac {} m_szDestIp {} m_sIPAddr {}", TextOf(u.szSrcMac),
          TextOf(u.szDestIp), TextOf(u.szSrcIp));
    return firstFailure;
}

int CSysUpdate::UpdateSystem() {
    const UpdateInfo& u = m_updateInfo;
    int result = kResultOk;
    switch (u.nUpdateType) {
        case SYSTEM_UPDATE:
            result = runUpdate();
            break;
        case SYSTEM_REBOOT:
            result = checkAddresses();
            if (result == kResultOk) result = SetReboot(TextOf(u.szSrcIp));
            break;
        case SYSTEM_DEFAULT:
            result = checkAddresses();
            if (result == kResultOk) result = SetDefault(TextOf(u.szSrcIp));
            break;
        case SYSTEM_MODIFY_IP:
            result = checkAddresses();
            if (result == kResultOk) {
                result = ModifyIPAddress(TextOf(u.szSrcIp), TextOf(u.szDestIp), TextOf(u.szMask),
                                         TextOf(u.szGateway));
            }
            Trace("CSysUpdate::UpdateSystem----szSrcIp {} szDestIp {}", TextOf(u.szSrcIp),
                  TextOf(u.szDestIp));
            break;
        case SYSTEM_UID_MAC:
            result = runUidMac();
            break;
        case SYSTEM_UID:
            result = runUid();
            break;
        case SYSTEM_MAC:
            result = runMac();
            break;
        default:
            break;
    }
    m_nResult.store(result, std::memory_order_release);
    m_bBusy.store(0, std::memory_order_release);
    return result;
}

}  // namespace vexlor
