#pragma once
// The update job: one maintenance action on one device, run on a thread of its own or on the
// caller's. The owner polls Snapshot() (or m_bBusy, m_nStep, m_nResult); the result is stored
// before the busy flag drops, with release ordering, so a reader that sees busy == 0 with
// acquire ordering sees the final result.
//
// What the job must show the user goes to the owner's notifier; the job waits in
// showMessage until the owner has dealt with it, as a modal box would hold it.
#include <atomic>
#include <cstdint>
#include <span>
#include <string_view>
#include <thread>
#include <vector>

#include "maintenance/address_claim.h"
#include "maintenance/maintenance_options.h"
#include "maintenance/update_info.h"
#include "net/ipv4.h"
#include "text/user_notifier.h"

namespace vexlor {

class TcpLink;
class CAddressScout;

// Where a job that moves its device to a temporary address left it.
enum RestoreState : int32_t {
    kNotMoved = 0,     // never moved (or the job's type does not move devices)
    kRestored = 1,     // moved, and its own settings were given back
    kNotRestored = 2,  // moved, and giving its settings back failed: it may be on szDestIp
};

// What a running job waits for; kWaitNone while it sends or works.
enum JobWait : int32_t {
    kWaitNone = 0,
    kWaitMove,       // the device to take the address it was moved to
    kWaitConnect,    // the device to accept the connection
    kWaitHandshake,  // the reply to the upgrade's handshake
    kWaitReady,      // the reply that the device is ready for the next package member
    kWaitFlash,      // the reply after a member's data (the device writes its flash first)
    kWaitLanguages,  // the device's language list
};

struct JobSnapshot {
    bool busy = false;
    int step = 0;
    int result = 0;
    int index = 0;
    int restore = kNotMoved;  // a RestoreState
    // While busy: what the job waits for, at which address (host order: the one it actually
    // uses, which may differ from the planned one), for how long so far and at most.
    int wait = kWaitNone;
    uint32_t waitIp = 0;
    long long waitedMs = 0;
    long long waitLimitMs = 0;
    // An upgrade's transfer (all 0 until its package is checked): the members it sends (the
    // one being sent is `step`), the bytes of that member sent so far and its size, and the
    // bytes of the whole package sent and in all.
    int members = 0;
    long long memberSent = 0;
    long long memberBytes = 0;
    long long bytesSent = 0;
    long long bytesTotal = 0;
};

// Whether a job of this record moves its device to a temporary address that it claims (the
// planned one in szDestIp, or the next free one).
bool MovesToTemporary(const UpdateInfo& u);

class CSysUpdate {
  public:
    CSysUpdate();
    virtual ~CSysUpdate();  // waits for a running job
    CSysUpdate(const CSysUpdate&) = delete;
    CSysUpdate& operator=(const CSysUpdate&) = delete;

    // Both only while no job runs.
    void SetOptions(const MaintenanceOptions& options);
    void SetNotifier(IUserNotifier* notifier) { m_pNotifier = notifier; }
    // Where a batch's jobs read the verdicts of their temporary addresses, asked ahead of them
    // (address_scout.h); none: each job probes its candidates itself. Not owned; outlives the
    // jobs that use it.
    void SetAddressScout(CAddressScout* scout) { m_scout = scout; }
    const MaintenanceOptions& Options() const { return m_options; }

    // Copies the record and marks the job busy. False (and nothing changed) while the job's
    // thread still runs a job; a thread that has dropped busy and is only ending is joined.
    bool Prepare(const UpdateInfo& info);
    // Runs UpdateSystem on a new thread and returns at once; false when a thread still runs
    // a job or none can be started (the job then ends with 59).
    bool Start();
    // Runs the job on the calling thread; stores the result, then clears the busy flag.
    int UpdateSystem();
    // Returns once the job's thread (if any) has ended.
    void Wait();
    // Asks the running job to stop at its next safe point: it starts no step that sends
    // (never cutting an image short), gives a moved device its own settings back and ends
    // with 61. Prepare clears the request. Any thread may call it.
    void RequestStop() { m_bStop.store(true, std::memory_order_release); }
    bool StopRequested() const { return m_bStop.load(std::memory_order_acquire); }
    bool Running() const;
    JobSnapshot Snapshot() const;

    // The text of a result code in the record's interface language.
    std::string_view GetLangText(int code) const;

    // Steps of the protocol; each returns a result code.
    int ModifyIPAddress_ByMac(std::string_view newIp, std::string_view mac);
    int SetReboot_ByMac(std::string_view mac);
    int SendCommand(std::string_view ip, uint8_t code, std::span<const uint8_t> payload);
    int ModifyIPAddress(std::string_view ip, std::string_view newIp, std::string_view mask,
                        std::string_view gateway);
    int SetReboot(std::string_view ip);
    int SetDefault(std::string_view ip);
    int UpdateSystemWithIPAddress(std::string_view ip);
    int HandleError(std::span<const uint8_t> reply);
    int OnLanguage();
    int SetLang();
    int SetVideoStandard();

    int32_t m_nLangNo = 0;
    int32_t m_bLangFound = 0;
    std::atomic<int32_t> m_nStep{0};
    int32_t m_nIndex = 0;
    std::atomic<int32_t> m_bBusy{0};
    std::atomic<int32_t> m_nResult{0};
    std::atomic<int32_t> m_nRestore{kNotMoved};  // a RestoreState, stored before busy drops
    int32_t m_nExcelRow = 0;                     // the owner's; never read by the job
    int32_t m_bWaitResult = 0;                   // the owner's; never read by the job
    // Identity writing (type 4): the result of the MAC write, which the job's result leaves
    // out; kMacNotWritten when none was sent. Published with the result (read it after busy 0).
    // The UID writer keeps an identity whose UID was written as spent, and reports the MAC's
    // failure (the command line shows it as 60).
    int32_t m_nMacResult = kMacNotWritten;
    static constexpr int32_t kMacNotWritten = -1;
    // The job's record. Its szDestIp is the temporary address the job chose (the planned one
    // or the next free one); read it after busy has dropped.
    UpdateInfo m_updateInfo{};
    int32_t m_nLocalPort = kDatagramPort;

  private:
    // Marks what the job waits for while it lives (the owner shows a silent device's wait).
    class WaitScope {
      public:
        WaitScope(CSysUpdate& job, JobWait what, milliseconds limit);
        ~WaitScope();
        WaitScope(const WaitScope&) = delete;
        WaitScope& operator=(const WaitScope&) = delete;

      private:
        CSysUpdate& m_job;
    };
    int runUpdate();
    int runUidMac();
    int runUid();
    int runMac();
    // Types 1, 2 and 3 for a record with bByMac: reboot by the MAC datagram; factory default
    // and the new address at a temporary (or the new) address the device was moved to by MAC.
    int runRebootByMac();
    int runDefaultByMac();
    int runModifyIpByMac();
    // An IP change at the device's own address (TCP).
    int runModifyIp();
    // The new address of an IP change, checked like a temporary one: a planned one gives way to
    // the next free one of the range; a typed one is given only when nothing else answers
    // there. 0, or 61, 62 (none free: told as 66) or 66.
    int claimNewAddress();
    int sendCodeCommand(uint8_t code, int32_t value);
    // Claims a free temporary address (szDestIp, or the next free one, written back into
    // szDestIp), sends the set-IP datagram that moves the device there and checks that the
    // device answering there is this one; from the datagram on, the device counts as not
    // restored until restoreNetwork succeeds. When the check fails, nothing has been sent to
    // the address and the device has been moved back by its MAC.
    int moveToTemporary();
    // temporary_address.cpp
    int claimTemporary();
    // The first of the claimed candidates `asked` (in order) where nothing but this job's device
    // answers, its verdict read right before it is used; -1 when all are taken. The claims of
    // the others are given up.
    int chooseAmong(const std::vector<Ipv4Bytes>& asked,
                    std::vector<CTemporaryAddressClaim>& claims);
    // The protocol's pause after the set-IP datagram that moved the device to szDestIp, and
    // (when addresses are checked) the check that the device answering there is this one,
    // asked through the pause; 0, or 61, 63, 64 within the pause and `budget`.
    int pauseAndConfirm(milliseconds budget);
    // 0 when a search at `ip` is answered by this job's device alone within `pause` + `budget`,
    // never before `pause` has passed (the search is sent from the start). At `home`, others
    // may answer too, and the MAC this job wrote counts as the device's own.
    int confirmAfter(std::string_view ip, milliseconds pause, milliseconds budget, bool stoppable,
                     bool home = false);
    void moveBackByMac();
    // Records the move to szDestIp in the journal (when there is one) before it is sent.
    void journalMove();
    // After another device answered at szDestIp: the device moves by MAC to the next free
    // temporary address (claimed and journalled as the first); false when none is free or the
    // datagram did not leave (szDestIp is then where the device still is).
    bool moveOn();
    // Moves to temporary addresses a job makes at most (the first and those moved on to).
    static constexpr int kTemporaryMoves = 3;
    // Whether the device (by its MAC, or the MAC this job wrote) answers a search at its own
    // address within `pause` + the confirm time; only then kRestored, and out of the journal.
    bool confirmHome(milliseconds pause);
    // Gives the device at szDestIp its own settings back (when that fails, asks it by MAC to
    // take its own address again); restored only when confirmHome sees it there.
    int restoreNetwork();
    // 59 unless szSrcMac is a MAC: the datagrams would otherwise reach no device, or another.
    int checkSourceMac() const;
    // Whether the job thread has dropped busy; joins it then. False while it runs a job.
    bool joinEndedThread();
    // 0 when every address that this job's type puts on the wire is a valid IPv4 address.
    int checkAddresses() const;
    void show(int textId);
    void showText(std::string_view text);
    // Opens and connects a link to ip:commandPort; 0, 24 or 29.
    int connectTo(TcpLink& link, std::string_view ip);
    int transferMember(size_t index, const struct PackageMember& member, std::string_view ip,
                       const std::string& path);
    int readReply(TcpLink& link, milliseconds timeout, int silentResult, JobWait what);
    // Counts the reply of a phase; whether the protocol knows its code.
    bool countReply(std::span<const uint8_t> reply);

    MaintenanceOptions m_options;
    IUserNotifier* m_pNotifier = nullptr;
    std::thread m_thread;
    std::atomic<bool> m_threadDone{true};
    std::atomic<bool> m_bStop{false};
    // The running wait: what (published last, with release), where and since when.
    std::atomic<int32_t> m_nWait{kWaitNone};
    std::atomic<uint32_t> m_waitIp{0};  // host order
    void setWaitAddress(std::string_view ip);
    std::atomic<long long> m_waitSinceMs{0};
    std::atomic<long long> m_waitLimitMs{0};
    // The upgrade's transfer, as JobSnapshot publishes it.
    std::atomic<int32_t> m_nMembers{0};
    std::atomic<long long> m_memberSent{0}, m_memberBytes{0}, m_bytesSent{0}, m_bytesTotal{0};
    // The temporary address this job holds; kept while a device may still be on it.
    CTemporaryAddressClaim m_claim;
    milliseconds m_confirmBudget{0};
    CAddressScout* m_scout = nullptr;
    // Replies of the running phase, and those whose code the protocol knows: a peer that
    // never answers in the protocol is not a device that took the upgrade.
    int m_nRepliesRead = 0;
    int m_nKnownReplies = 0;
};

}  // namespace vexlor
