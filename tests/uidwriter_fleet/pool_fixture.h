#pragma once
// A fresh identity pool for the fleet tests and the checks every run must pass: no UID on two
// devices, every marked row's UID on exactly one device, every device that took an identity
// has its row marked.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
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

// `settled`: also every marked row on a device and every device's row marked (not so right
// after a station was killed: its last identities are in the log only).
inline PoolCheck CheckPool(sim::Fleet& fleet, const std::filesystem::path& pool,
                           bool settled = true) {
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
