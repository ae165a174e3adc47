#pragma once
// Rows a station left reserved when it died in the middle of a job (PgPool::InDoubt) are
// settled by looking at the devices, never by guessing: a UID search lists each device with
// its MAC and its UID.
//   - a device that carries the row's UID or the row's MAC took the identity (all or part of
//     it): the row is confirmed;
//   - the device the row was reserved for (by its MAC then) still carries the factory default
//     UID and its own MAC: nothing was written, the row is released;
//   - the device is not seen: the row stays reserved and is reported.
#include <string>
#include <vector>

#include "pgpool/pg_pool.h"

namespace vexlor::pg {

struct SeenDevice {
    std::string strMac;
    std::string strUid;
};

struct InDoubtOutcome {
    std::vector<int> confirmed, released, left;
    std::vector<std::string> notices;  // one line per row, for the operator
};

// 0, or the pool's failure code (the rows settled so far stay settled).
int SettleInDoubt(PgPool& pool, const std::vector<SeenDevice>& devices,
                  const std::string& strDefaultUid, InDoubtOutcome& outcome);

}  // namespace vexlor::pg
