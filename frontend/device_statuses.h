#pragma once
// The state of each device in the last batch, kept by its MAC: a list searched again or
// refilled after a language switch puts every state on the row of its own device, never on the
// row that once had the same number. A new batch starts afresh: the devices it does not touch
// have no state (the front end shows them idle), its own devices wait for their turn, and every
// command (upgrade, restart, factory default, IP change) shows each device's state and result.
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "discovery/cam_info.h"
#include "maintenance/batch_progress.h"
#include "maintenance/sys_update.h"
#include "maintenance/update_info.h"

namespace vexlor::frontend {

class DeviceStatuses {
  public:
    // No device has a state.
    void clear() { m_byMac.clear(); }
    bool empty() const { return m_byMac.empty(); }
    // A new batch of `updateType` (SYSTEM_UPDATE, ...): the states of the last batch are gone;
    // each device of `requests` waits for its job to start.
    void start(int32_t updateType, const std::vector<UpdateInfo>& requests);
    // The jobs' snapshots, job k being requests[k]'s (the jobs started so far).
    void record(std::span<const JobSnapshot> jobs, const std::vector<UpdateInfo>& requests);
    // Each row of the tick is a job (an upgrade's progress tick); its device is the job's
    // request's MAC.
    void record(const ProgressTick& tick, const std::vector<UpdateInfo>& requests);
    // The batch has ended: a device whose job never started (the batch was stopped, or the
    // window closed) counts as stopped, so that "tick the devices that failed" finds it.
    void endBatch();
    // The state text of this device in the language; none when the batch did not reach it.
    // An upgrade keeps the table's texts ("Updataed", "dUpdate Failed!") and shows, while it
    // sends, the member of the package and the part of its bytes sent ("2/3 45%"); the other
    // commands say what was done ("Restart sent", "Failed", ...); every command "Waiting" before
    // its job starts and "Stopped" for a job stopped at its safe point.
    std::optional<std::string> textFor(std::string_view mac, int uiLanguage) const;
    // The state text of every listed device, `idle` for those the batch did not reach.
    std::vector<std::string> textsFor(const std::vector<CamInfo>& devices, int uiLanguage,
                                      const std::string& idle) const;
    // Why a device's state is what it is, for a tool tip or a screen reader: the text of its
    // job's result once it has ended ("Connection fails, ..."); while an upgrade runs, the
    // member being sent and its bytes, and what the job waits for; empty while none is known.
    std::string detailFor(std::string_view mac, int uiLanguage) const;
    // MACs of the devices whose job of the batch ended with a failure.
    std::vector<std::string> failedMacs() const;
    // Rows of `devices` that failed in the batch (by MAC: the list may have been searched
    // again), in row order; what "tick the devices that failed" ticks.
    std::vector<size_t> failedRows(const std::vector<CamInfo>& devices) const;
    int32_t updateType() const { return m_updateType; }

  private:
    struct State {
        bool started = false;
        bool finished = false;
        int result = 0;
        int percent = 0;  // an upgrade's member x 10, when its transfer is not known
        JobSnapshot job;  // the latest snapshot (the transfer, the wait)
    };
    int32_t m_updateType = SYSTEM_UPDATE;
    std::map<std::string, State> m_byMac;  // by MacKey
};

// Every text the status column can show in the language (the widest running text among them),
// so that a front end can size the column to its contents once, not per row.
std::vector<std::string> StatusTextSamples(int uiLanguage);

// An upgrade's state while it runs: the member being sent of those in the package and the part
// of its bytes sent ("2/3 45%"); "100%" once every member is sent.
std::string UpgradeProgressText(const JobSnapshot& job);
// "12.3 MB".
std::string MegabytesText(long long bytes);
// What a running job waits for and how long so far ("waiting for the device to write its
// flash: 12 s of at most 300 s"); empty while it waits for nothing.
std::string WaitText(const JobSnapshot& job, int uiLanguage);

// The text of a job's result code in the language; "result N" for a code the table lacks.
std::string ResultText(int result, int uiLanguage);

}  // namespace vexlor::frontend
