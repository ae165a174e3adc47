#include "pgpool/in_doubt.h"

#include <algorithm>
#include <cctype>

namespace vexlor::pg {

namespace {

// MACs are compared by their hex digits only (":" or "-" between, any letter case).
std::string macKey(const std::string& mac) {
    std::string key;
    for (char c : mac)
        if (std::isxdigit(static_cast<unsigned char>(c)))
            key += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return key;
}

bool sameText(const std::string& a, const std::string& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::toupper(static_cast<unsigned char>(x)) ==
               std::toupper(static_cast<unsigned char>(y));
    });
}

}  // namespace

int SettleInDoubt(PgPool& pool, const std::vector<SeenDevice>& devices,
                  const std::string& strDefaultUid, InDoubtOutcome& outcome) {
    std::vector<PoolReservation> rows;
    if (int rc = pool.InDoubt(rows); rc != kPoolOk) return rc;
    for (const PoolReservation& r : rows) {
        const int nRow = r.identity.nRow;
        const std::string row = "Row " + std::to_string(nRow) + " (UID " + r.identity.strUid + ")";
        bool took = false, untouched = false;
        for (const SeenDevice& d : devices) {
            bool rowMac =
                !r.identity.strMac.empty() && macKey(d.strMac) == macKey(r.identity.strMac);
            if (sameText(d.strUid, r.identity.strUid) || rowMac) took = true;
            if (!r.claimant.strDeviceMac.empty() &&
                macKey(d.strMac) == macKey(r.claimant.strDeviceMac) &&
                sameText(d.strUid, strDefaultUid))
                untouched = true;
        }
        if (took) {
            if (int rc = pool.Confirm(nRow, 0); rc != kPoolOk) return rc;
            outcome.confirmed.push_back(nRow);
            outcome.notices.push_back(row + ": a device carries it; marked used.");
        } else if (untouched) {
            if (int rc = pool.Release(nRow, 0); rc != kPoolOk) return rc;
            outcome.released.push_back(nRow);
            outcome.notices.push_back(row + ": its device " + r.claimant.strDeviceMac +
                                      " still has the default UID; back in the pool.");
        } else {
            outcome.left.push_back(nRow);
            outcome.notices.push_back(
                row + ": reserved for device " +
                (r.claimant.strDeviceMac.empty() ? "-" : r.claimant.strDeviceMac) +
                ", which is not on the network; left reserved.");
        }
    }
    return kPoolOk;
}

}  // namespace vexlor::pg
