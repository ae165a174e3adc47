#pragma once
// Set parameters: write the current workbook row's identity into one chosen device, at its own
// address, and mark the row used. The checks come first (default UID, release date, the
// device's current UID not already handed out, a current row); then the row is claimed in the
// pool, so no other station can hand it out meanwhile, and the job runs on its own thread:
// Poll() until it has ended and been settled in the pool.
#include <memory>
#include <optional>
#include <string>

#include "discovery/cam_info.h"
#include "maintenance/sys_update.h"
#include "pool/identity_pool.h"

namespace vexlor {

// Begin()'s answer when the flow ends without a message (only a trace line).
inline constexpr int kSetParamsSilent = -1;
inline constexpr int kSetParamsStarted = 0;
// Begin()'s answer when the shown row cannot be written: Refusal() says which row and why.
inline constexpr int kSetParamsRowRefused = -2;

struct SetParamsInput {
    CamInfo device{};
    int row = 1;  // the current row (m_nExcelIndex); -1: none
    // The UID the operator sees for `row`: exactly that row is written, or nothing. Empty
    // when no row is shown (the database hands out the first free row from `row` on).
    std::string shownUid;
    bool checkDefault = false;         // "默认匹配"
    std::string defaultUid;            // field 1022
    bool checkDate = false;            // "匹配时间"
    int year = 0, month = 0, day = 0;  // the date picker
    std::string localIp;
    std::string localMask;  // the adapter's mask (empty: not known)
    int uiLanguage = 1;
    // Empty: written at the device's own address. Set when another listed device has the same
    // address (a connection there may reach either): the device is moved here by its MAC
    // first (the UID writer's temporary address) and given its own settings back after.
    std::string destIp;
};

class CSetParams {
  public:
    CSetParams(IIdentityPool* pool, const MaintenanceOptions& options,
               IUserNotifier* jobNotifier = nullptr);
    ~CSetParams();

    // kSetParamsStarted, kSetParamsSilent, kSetParamsRowRefused, or the code of the message to
    // show: 53, 54, or a pool failure (27, 49, 50, 51).
    int Begin(const SetParamsInput& in);
    // True once the job has ended and its row has been settled; Result() is then 0, the job's
    // code, the MAC write's code (UID written, MAC not: the row is spent), or 49/55/59 when the
    // mark could not be written (the identity log still holds it).
    bool Poll();
    bool Running() const { return m_running; }
    // Asks the job to stop at its next safe point; Poll() still settles its row.
    void RequestStop() { m_job.RequestStop(); }
    int Result() const { return m_result; }
    const PoolIdentity& Identity() const { return m_identity; }
    const std::string& Refusal() const { return m_refusal; }

  private:
    std::string whyNotShownRow(const SetParamsInput& in);
    IIdentityPool* m_pool;
    CSysUpdate m_job;
    bool m_running = false;
    int m_result = 0;
    PoolIdentity m_identity;
    std::string m_refusal;
};

}  // namespace vexlor
