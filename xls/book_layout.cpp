// Writing the Workbook stream back: records in order, then every stored position that the new
// sizes moved (sheet positions, INDEX and DBCELL offsets) set to where things now are.
#include <cstring>

#include "xls/book.h"
#include "xls/byte_io.h"

namespace vexlor::xls::detail {

namespace {

constexpr size_t kRowRecordBytes = 20;

// DBCELL: offset back to the block's first ROW record, then per row the offset of its first
// cell, the first counted from the end of that ROW record, the others from the previous one.
void fixDbCells(const Substream& ss, const std::vector<uint32_t>& pos,
                const std::vector<const uint8_t*>& bodies, std::vector<uint8_t>& out) {
    int depth = 0;
    int64_t firstRowPos = -1;
    std::vector<uint16_t> rows;
    std::vector<std::pair<uint16_t, uint32_t>> firstCell;
    for (size_t k = 0; k < ss.records.size(); ++k) {
        const Record& r = ss.records[k];
        if (r.type == rt::kBof) ++depth;
        if (r.type == rt::kEof) --depth;
        if (depth != 1) continue;
        if (r.type == rt::kRow && r.size >= 2) {
            if (firstRowPos < 0) firstRowPos = pos[k];
            rows.push_back(Le16(bodies[k]));
        } else if (IsCellRecord(r.type)) {
            uint16_t row = Le16(bodies[k]);
            if (firstCell.empty() || firstCell.back().first != row)
                firstCell.emplace_back(row, pos[k]);
        } else if (r.type == rt::kDbCell) {
            if (firstRowPos >= 0 && r.size == 4 + 2 * rows.size()) {
                uint8_t* d = out.data() + pos[k] + 4;
                Put32(d, static_cast<uint32_t>(pos[k] - firstRowPos));
                int64_t ref = firstRowPos + static_cast<int64_t>(kRowRecordBytes);
                for (size_t i = 0; i < rows.size(); ++i) {
                    int64_t at = ref;
                    for (const auto& [row, p] : firstCell)
                        if (row == rows[i]) at = p;
                    Put16(d + 4 + 2 * i, static_cast<uint32_t>(at - ref) & 0xFFFF);
                    ref = at;
                }
            }
            firstRowPos = -1;
            rows.clear();
            firstCell.clear();
        }
    }
}

}  // namespace

std::vector<uint8_t> Book::Serialize() const {
    std::vector<uint8_t> out;
    size_t total = m_stream.size() - m_trailing;
    for (const Substream& ss : m_subs)
        for (const Record& r : ss.records) total += 4 + size_t{r.size};
    out.reserve(total);

    std::vector<std::vector<uint32_t>> pos(m_subs.size());
    std::vector<std::vector<const uint8_t*>> bodies(m_subs.size());
    std::vector<uint32_t> starts(m_subs.size());
    for (size_t s = 0; s < m_subs.size(); ++s) {
        starts[s] = static_cast<uint32_t>(out.size());
        const Substream& ss = m_subs[s];
        pos[s].reserve(ss.records.size());
        bodies[s].reserve(ss.records.size());
        for (const Record& r : ss.records) {
            pos[s].push_back(static_cast<uint32_t>(out.size()));
            const uint8_t* d = data(r);
            bodies[s].push_back(d);
            Append16(out, r.type);
            Append16(out, r.size);
            out.insert(out.end(), d, d + r.size);
        }
    }
    out.insert(out.end(), m_stream.begin() + static_cast<std::ptrdiff_t>(m_trailing),
               m_stream.end());

    size_t sheet = 0;
    const Substream& g = m_subs[0];
    for (size_t k = 0; k < g.records.size(); ++k) {
        if (g.records[k].type != rt::kBoundSheet || sheet >= m_sheets.size()) continue;
        Put32(out.data() + pos[0][k] + 4, starts[m_sheets[sheet++].substream]);
    }

    for (size_t s = 1; s < m_subs.size(); ++s) {
        const Substream& ss = m_subs[s];
        int64_t delta = int64_t{starts[s]} - int64_t{ss.start};
        std::vector<uint32_t> dbcells;
        int64_t defColWidth = -1;
        int depth = 0;
        for (size_t k = 0; k < ss.records.size(); ++k) {
            uint16_t t = ss.records[k].type;
            if (t == rt::kBof) ++depth;
            if (t == rt::kEof) --depth;
            if (depth != 1) continue;
            if (t == rt::kDbCell) dbcells.push_back(pos[s][k]);
            if (t == rt::kDefColWidth) defColWidth = pos[s][k];
        }
        depth = 0;
        for (size_t k = 0; k < ss.records.size(); ++k) {
            const Record& r = ss.records[k];
            if (r.type == rt::kBof) ++depth;
            if (r.type == rt::kEof) --depth;
            if (depth != 1 || r.type != rt::kIndex || r.size < 16) continue;
            uint8_t* d = out.data() + pos[s][k] + 4;
            if (Le32(d + 12) != 0)
                Put32(d + 12, defColWidth >= 0 ? static_cast<uint32_t>(defColWidth)
                                               : static_cast<uint32_t>(Le32(d + 12) + delta));
            size_t n = (r.size - 16u) / 4;
            for (size_t i = 0; i < n; ++i) {
                uint32_t v = n == dbcells.size()
                                 ? dbcells[i]
                                 : static_cast<uint32_t>(Le32(d + 16 + 4 * i) + delta);
                Put32(d + 16 + 4 * i, v);
            }
        }
        if (ss.edited) fixDbCells(ss, pos[s], bodies[s], out);
    }
    return out;
}

}  // namespace vexlor::xls::detail
