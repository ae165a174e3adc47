// A station for the database pool tests, run as a process of its own:
//   pool_station URL STATION JOURNAL_DIR COUNT [PAUSE_MS]
// claims up to COUNT identities (until the pool is empty), and confirms each after PAUSE_MS,
// printing "claim ROW UID" and "confirm ROW" as it goes. Then prints "in-doubt ROW" for every
// reservation of this station that no result accounts for, "pending N" for results still
// waiting for the database, and exits 0 (1 on a failure, with the reason on stderr).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <string>
#include <thread>

#include "pgpool/pg_pool.h"

int main(int argc, char** argv) {
    using namespace vexlor;
    if (argc < 5) {
        std::cerr << "usage: pool_station URL STATION JOURNAL_DIR COUNT [PAUSE_MS]\n";
        return 2;
    }
    pg::PgPool pool({argv[1], argv[2], argv[3]});
    int count = std::atoi(argv[4]);
    int pauseMs = argc > 5 ? std::atoi(argv[5]) : 0;
    if (int rc = pool.Open(); rc != pg::kPoolOk) {
        std::cerr << "open: " << pool.LastError() << "\n";
        return 1;
    }
    std::vector<PoolReservation> doubt;
    if (pool.InDoubt(doubt) == pg::kPoolOk)
        for (const auto& r : doubt) std::cout << "in-doubt " << r.identity.nRow << std::endl;
    for (int i = 0; i < count; ++i) {
        PoolIdentity id;
        char mac[32];  // a device of its own for every claim
        std::snprintf(mac, sizeof mac, "02:%02X:%02X:%02X:%02X:%02X",
                      static_cast<unsigned>(std::hash<std::string>{}(argv[2]) & 0xFF),
                      (i >> 24) & 0xFF, (i >> 16) & 0xFF, (i >> 8) & 0xFF, i & 0xFF);
        int rc = pool.Claim({mac, "127.0.0.1"}, id);
        if (rc == kPoolNoFree) break;
        if (rc != pg::kPoolOk) {
            std::cerr << "claim: " << pool.LastError() << "\n";
            return 1;
        }
        std::cout << "claim " << id.nRow << " " << id.strUid << std::endl;
        if (pauseMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
        if (pool.Confirm(id.nRow, 0) != pg::kPoolOk) {
            std::cerr << "confirm: " << pool.LastError() << "\n";
            return 1;
        }
        std::cout << "confirm " << id.nRow << std::endl;
    }
    std::cout << "pending " << pool.PendingResults() << std::endl;
    return 0;
}
