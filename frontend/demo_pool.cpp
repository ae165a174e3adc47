#include "frontend/demo_pool.h"

#include <cstdio>
#include <filesystem>
#include <span>

#include "pool/uid_workbook.h"
#include "xls/workbook.h"

namespace vexlor::frontend {

// demo_pool_template.cpp, made by CMake from demo/pool-template.xls.
extern const std::span<const uint8_t> kDemoPoolTemplate;

std::string WriteDemoPool(const std::string& folder, int identities, std::string* error) {
    auto fail = [error](const std::string& why) {
        if (error) *error = why;
        return std::string();
    };
    // The template is a pool workbook written by LibreOffice (the layout of every pool: row 0
    // the header, B the used mark, C the UID, D the MAC); its rows are replaced.
    xls::Workbook book;
    if (!book.LoadFromMemory(kDemoPoolTemplate)) return fail(book.Error());
    const int last = std::max(identities, book.LastRow(0));
    for (int row = 1; row <= last; ++row) {
        char uid[32], mac[18];
        std::snprintf(uid, sizeof uid, "VXDM-%06d-DEMO", row);
        std::snprintf(mac, sizeof mac, "00:1A:2B:DE:%02X:%02X", (row >> 8) & 255, row & 255);
        const bool kept = row <= identities;
        if (!book.SetCellText(0, row, 0, kept ? std::to_string(row) : "") ||
            !book.SetCellText(0, row, kColumnUsedMark, "") ||
            !book.SetCellText(0, row, kColumnUid, kept ? uid : "") ||
            !book.SetCellText(0, row, kColumnMac, kept ? mac : ""))
            return fail(book.Error());
    }
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    const std::string path = (std::filesystem::path(folder) / "sample-pool.xls").string();
    if (!book.Save(path)) return fail(book.Error());
    return path;
}

}  // namespace vexlor::frontend
