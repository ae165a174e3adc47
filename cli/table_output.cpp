/*
 * Prints rows as space-aligned columns whose widths come from the widest cell, counted in UTF-8
 * characters.
 */
#include "cli/table_output.h"

#include <algorithm>

namespace vexlor::cli {

namespace {
size_t displayWidth(const std::string& s) {
    size_t n = 0;
    // Bytes of the form 10xxxxxx continue a UTF-8 character and are not counted; for example, "é"
    // is C3 A9 and counts as 1.
    for (unsigned char c : s) n += (c & 0xC0) != 0x80;
    return n;
}
}  // namespace

void PrintTable(std::ostream& out, const Row& header, const std::vector<Row>& rows) {
    std::vector<size_t> width(header.size());
    for (size_t i = 0; i < header.size(); ++i) width[i] = displayWidth(header[i]);
    for (const Row& r : rows)
        for (size_t i = 0; i < r.size() && i < width.size(); ++i)
            width[i] = std::max(width[i], displayWidth(r[i]));
    auto line = [&](const Row& r) {
        for (size_t i = 0; i < width.size(); ++i) {
            std::string cell = i < r.size() ? r[i] : "";
            out << cell;
            // Every column but the last is padded to its width plus two spaces. For example, width
            // 5 and cell "ab" give 5 spaces.
            if (i + 1 < width.size()) out << std::string(width[i] - displayWidth(cell) + 2, ' ');
        }
        out << "\n";
    };
    line(header);
    for (const Row& r : rows) line(r);
}

}  // namespace vexlor::cli
