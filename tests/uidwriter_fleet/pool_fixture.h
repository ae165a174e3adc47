#pragma once
// A fresh identity pool for the fleet tests and the checks every run must pass: no UID on two
// devices, every marked row's UID on exactly one device, every device that took an identity
// has its row marked.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "pool/uid_workbook.h"
#include "sim/fleet.h"
#include "xls/workbook.h"

namespace vexlor::testing {

// The default UID of this test process's devices: a station under test gives identities to
// every device that carries it, so devices of tests running elsewhere on this host (with
// another default UID) are never touched.
inline const std::string kDefaultUid = [] {
    char uid[16];
    std::snprintf(uid, sizeof uid, "qk%08d", int(::getpid() % 100000000));
    return std::string(uid);
}();

// Writes a pool of `rows` unused identities into `dir`: a LibreOffice pool whose rows are
// replaced (row r: UID QKFL-<r>-POOL, MAC 00:1A:2B:00:<r>).
inline std::filesystem::path MakePool(const std::filesystem::path& dir, int rows) {
    std::filesystem::create_directories(dir);
    const auto file = dir / "pool.xls";
    xls::Workbook book;
    EXPECT_TRUE(book.Load(VEXLOR_TEST_DATA "/workbooks/small-libreoffice.xls")) << book.Error();
    const int last = std::max(rows, book.LastRow(0));
    for (int row = 1; row <= last; ++row) {
        char uid[32], mac[18];
        std::snprintf(uid, sizeof uid, "QKFL-%06d-POOL", row);
        std::snprintf(mac, sizeof mac, "00:1A:2B:00:%02X:%02X", (row >> 8) & 255, row & 255);
        EXPECT_TRUE(book.SetCellText(0, row, kColumnUsedMark, ""));
        EXPECT_TRUE(book.SetCellText(0, row, kColumnUid, row <= rows ? uid : ""));
        EXPECT_TRUE(book.SetCellText(0, row, kColumnMac, row <= rows ? mac : ""));
    }
    EXPECT_TRUE(book.Save(file)) << book.Error();
    return file;
}

struct PoolCheck {
    int served = 0;  // devices that carry an identity of the pool
    int marked = 0;
};

// Waits until no device has stored a further UID for 200 ms (at most 10 s): a tool's job ends
// when its write is sent, the simulated device stores the UID once it has read it.
inline void SettleUidWrites(sim::Fleet& fleet) {
    auto written = [&] {
        size_t n = 0;
        for (auto& d : fleet.devices()) n += d->log().uidWritten.empty() ? 0 : 1;
        return n;
    };
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    size_t last = written();
    auto quietSince = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() < deadline &&
           std::chrono::steady_clock::now() - quietSince < std::chrono::milliseconds(200)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        if (const size_t now = written(); now != last) {
            last = now;
            quietSince = std::chrono::steady_clock::now();
        }
    }
}

// `settled`: also every marked row on a device and every device's row marked (not so right
// after a station was killed: its last identities are in the log only).
inline PoolCheck CheckPool(sim::Fleet& fleet, const std::filesystem::path& pool,
                           bool settled = true) {
    SettleUidWrites(fleet);
    PoolCheck r;
    xls::Workbook book;
    EXPECT_TRUE(book.Load(pool)) << book.Error();
    std::map<std::string, int> devicesWithUid;
    for (auto& d : fleet.devices()) {
        const std::string uid = d->config().uid;
        if (uid.rfind("QKFL-", 0) != 0) continue;  // not from the pool
        ++r.served;
        EXPECT_EQ(++devicesWithUid[uid], 1) << uid << " is on two devices";
    }
    std::map<std::string, int> rowOf;
    for (int row = 1; row <= book.LastRow(0); ++row) {
        const std::string uid = book.CellText(0, row, kColumnUid);
        rowOf[uid] = row;
        if (book.IsCellEmpty(0, row, kColumnUsedMark)) continue;
        ++r.marked;
        if (settled)
            EXPECT_EQ(devicesWithUid.count(uid), 1u)
                << "row " << row << " is marked, but " << uid << " is on no device";
    }
    for (const auto& [uid, n] : devicesWithUid) {
        if (!settled) break;
        EXPECT_TRUE(rowOf.count(uid)) << uid << " is not in the pool";
        if (rowOf.count(uid))
            EXPECT_EQ(book.CellText(0, rowOf[uid], kColumnUsedMark), kUsedMark)
                << "the device with " << uid << " took row " << rowOf[uid] << ", not marked";
    }
    return r;
}

}  // namespace vexlor::testing
