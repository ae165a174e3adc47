#pragma once
// The identity pool as the UID writer's set-parameters, automatic assignment and the CLI use
// it: claim the next free identity for a device (reserving it), then either confirm it (the
// identity, or at least its UID, was written: the row is used for good) or release it (it is
// known that nothing was written: the row goes back into the pool).
//
// Two stores implement it: the workbook (operations under the workbook lock, reservations in
// the identity log beside it) and a PostgreSQL database shared by several stations. A
// reservation is never given to another device on a guess: a station that died keeps its rows
// reserved until it reconciles them on its next start, or an operator releases them.
//
// Every operation returns a result code, an id of the text table (0 success); LastError() says
// why the last failed operation did so, in the store's own words.
#include <map>
#include <string>
#include <vector>

namespace vexlor {

// One identity row: the workbook's row number (1 is the first row under the header), the UID
// (column C) and the MAC to give the device (column D).
struct PoolIdentity {
    int nRow = -1;
    std::string strUid;
    std::string strMac;
};

// Who an identity is claimed for.
struct PoolClaimant {
    std::string strDeviceMac;  // the device's own MAC as the search listed it
    std::string strDeviceIp;   // its address at the time of the claim
};

struct PoolReservation {
    PoolIdentity identity;
    PoolClaimant claimant;
    std::string strStation;
    std::string strSince;  // ISO 8601, UTC
    // Taken from its station by an operator: handed out to nobody until the station's own
    // result or a check of the devices settles it.
    bool bAside = false;
};

struct PoolCounts {
    long nFree = 0;
    long nReserved = 0;
    long nUsed = 0;
    long nAside = 0;  // set aside by an operator (see PoolReservation)
    std::map<std::string, long> reservedByStation;
};

// Claim's answer when the device already holds a reservation, or already took an identity
// from this pool (another station may be serving it from an older search): it gets none now.
inline constexpr int kPoolDeviceTaken = 1001;
// Claim's answer when no identity is free (the text table's 51, as the workbook's).
inline constexpr int kPoolNoFree = 51;
// Confirm's or Release's answer when the row is not this station's to settle any more (an
// operator freed it, or another station holds it): refused for good, trying again won't help.
inline constexpr int kPoolRowNotHeld = 1002;

// One device's part of ClaimMany: its answer (as Claim's) and, on 0, its identity.
struct PoolClaim {
    PoolClaimant who;
    int result = -1;
    PoolIdentity identity;
};

class IIdentityPool {
  public:
    virtual ~IIdentityPool() = default;

    // Reserves the first free identity at or after nFromRow for the device, for this station.
    // 0 and the identity; 51 when none is free; another code when the store failed (nothing
    // is reserved then).
    virtual int Claim(const PoolClaimant& who, PoolIdentity& out, int nFromRow = 1) = 0;
    // Claims for several devices at once, in order, each from the row after the previous
    // claim's (a store may then reserve them all in one write). Returns 0 when every device
    // has its answer in `claims`; a failure code when the store failed, and then the devices
    // still without an answer got none (their result is that code).
    virtual int ClaimMany(std::vector<PoolClaim>& claims, int nFromRow = 1) {
        for (PoolClaim& c : claims) {
            c.result = Claim(c.who, c.identity, nFromRow);
            if (c.result == 0) nFromRow = c.identity.nRow + 1;
            if (c.result != 0 && c.result != kPoolDeviceTaken && c.result != kPoolNoFree) {
                for (PoolClaim& rest : claims)
                    if (rest.result == -1) rest.result = c.result;
                return c.result;
            }
        }
        return 0;
    }
    // The job that held the reservation wrote the identity (nResult is its result code, kept
    // in the pool's history): the row is used from now on. A store that batches (the
    // workbook) keeps the result in memory, where no claim can take the row, until Persist().
    virtual int Confirm(int nRow, int nResult) = 0;
    // Nothing was written (nResult is the job's result code): the row is free again.
    virtual int Release(int nRow, int nResult) = 0;
    // 1 when the UID stands in a used or reserved row, 0 when not, or a failure code.
    virtual int IsUidUsed(const std::string& strUid) = 0;
    virtual int ListReservations(std::vector<PoolReservation>& out) = 0;
    virtual int Counts(PoolCounts& out) = 0;
    // Makes confirmed identities durable where a store batches them (the workbook writes the
    // results to its log and saves its marks once per call); 0 or a failure code. Stores that
    // write at once need nothing.
    virtual int Persist() { return 0; }
    // Rows whose result has not reached the store yet: kept by this station (journal, log)
    // and delivered by a later call or run. Tries to deliver them first.
    virtual std::vector<int> Undelivered() { return {}; }
    // Whether the last failure was the store being out of reach (a lost database), which may
    // pass, rather than a refusal.
    virtual bool StoreAway() const { return false; }
    // Called now and then by a station that runs for long (each accounting tick): a store
    // with leases renews this station's.
    virtual void KeepAlive() {}

    virtual const std::string& Station() const = 0;
    virtual const std::string& LastError() const = 0;
};

}  // namespace vexlor
