// Writing the Workbook stream back: records in order, then every stored position that the new
// sizes moved (sheet positions, INDEX and DBCELL offsets) set to where things now are.
#include <cstring>

#include "xls/book.h"
#include "xls/byte_io.h"
#include "xls/prefault.h"

namespace vexlor::xls::detail {

namespace {

constexpr size_t kRowRecordBytes = 20;

// Stream position of every record of a substream that starts at `start`.
std::vector<uint32_t> positions(const Substream& ss, uint32_t start) {
    std::vector<uint32_t> pos;
    pos.reserve(ss.records.size());
    for (const Record& r : ss.records) {
        pos.push_back(start);
        start += 4 + uint32_t{r.size};
    }
    return pos;
}

// DBCELL: offset back to the block's first ROW record, then per row the offset of its first
// cell, the first counted from the end of that ROW record, the others from the previous one.
void fixDbCells(const Substream& ss, const std::vector<uint32_t>& pos, uint8_t* out) {
    int depth = 0;
    int64_t firstRowPos = -1;
    std::vector<uint16_t> rows;
    std::vector<std::pair<uint16_t, uint32_t>> firstCell;
    for (size_t k = 0; k < ss.records.size(); ++k) {
        const Record& r = ss.records[k];
        if (r.type == rt::kBof) ++depth;
        if (r.type == rt::kEof) --depth;
        if (depth != 1) continue;
        const uint8_t* body = out + pos[k] + 4;
        if (r.type == rt::kRow && r.size >= 2) {
            if (firstRowPos < 0) firstRowPos = pos[k];
            rows.push_back(Le16(body));
        } else if (IsCellRecord(r.type)) {
            uint16_t row = Le16(body);
            if (firstCell.empty() || firstCell.back().first != row)
                firstCell.emplace_back(row, pos[k]);
        } else if (r.type == rt::kDbCell) {
            if (firstRowPos >= 0 && r.size == 4 + 2 * rows.size()) {
                uint8_t* d = out + pos[k] + 4;
                Put32(d, static_cast<uint32_t>(pos[k] - firstRowPos));
                int64_t ref = firstRowPos + static_cast<int64_t>(kRowRecordBytes);
                size_t j = 0;  // rows and their cells come in the same order: one pass
                for (size_t i = 0; i < rows.size(); ++i) {
                    int64_t at = ref;
                    while (j < firstCell.size() && firstCell[j].first < rows[i]) ++j;
                    if (j < firstCell.size() && firstCell[j].first == rows[i]) {
                        at = firstCell[j].second;
                    } else {
                        for (const auto& [row, p] : firstCell)
                            if (row == rows[i]) at = p;
                    }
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

size_t Book::SerializedSize() const {
    size_t total = 0;
    for (const Substream& ss : m_subs)
        for (const Record& r : ss.records) total += 4 + size_t{r.size};
    return total + (m_stream.size() - m_trailing);
}

std::vector<uint8_t> Book::Serialize() const {
    // Faulted in at once: a save of a 65,535-row pool builds 7.5 MB (prefault.h).
    std::vector<uint8_t> out;
    ReserveFaultedIn(out, SerializedSize());
    out.resize(SerializedSize());
    SerializeInto(out.data());
    return out;
}

void Book::SerializeInto(uint8_t* out) const {
    std::vector<uint32_t> starts(m_subs.size());
    size_t total = 0;
    for (size_t s = 0; s < m_subs.size(); ++s) {
        starts[s] = static_cast<uint32_t>(total);
        for (const Record& r : m_subs[s].records) total += 4 + size_t{r.size};
    }
    size_t trailing = m_stream.size() - m_trailing;

    // Records still in the loaded stream and next to each other there go in one copy.
    uint8_t* w = out;
    for (const Substream& ss : m_subs) {
        const auto& recs = ss.records;
        for (size_t k = 0; k < recs.size();) {
            if (recs[k].owned()) {
                Put16(w, recs[k].type);
                Put16(w + 2, recs[k].size);
                std::memcpy(w + 4, m_owned[recs[k].ownedIndex()].data(), recs[k].size);
                w += 4 + size_t{recs[k].size};
                ++k;
                continue;
            }
            size_t from = recs[k].offset(), to = from;
            while (k < recs.size() && !recs[k].owned() && recs[k].offset() == to) {
                to += 4 + size_t{recs[k].size};
                ++k;
            }
            std::memcpy(w, m_stream.data() + from, to - from);
            w += to - from;
        }
    }
    std::memcpy(w, m_stream.data() + m_trailing, trailing);

    size_t sheet = 0;
    uint32_t at = 0;
    for (const Record& r : m_subs[0].records) {
        if (r.type == rt::kBoundSheet && sheet < m_sheets.size())
            Put32(out + at + 4, starts[m_sheets[sheet++].substream]);
        at += 4 + uint32_t{r.size};
    }

    for (size_t s = 1; s < m_subs.size(); ++s) {
        const Substream& ss = m_subs[s];
        int64_t delta = int64_t{starts[s]} - int64_t{ss.start};
        if (delta == 0 && !ss.edited) continue;
        std::vector<uint32_t> pos = positions(ss, starts[s]);
        std::vector<uint32_t> dbcells;
        int64_t defColWidth = -1;
        int depth = 0;
        for (size_t k = 0; k < ss.records.size(); ++k) {
            uint16_t t = ss.records[k].type;
            if (t == rt::kBof) ++depth;
            if (t == rt::kEof) --depth;
            if (depth != 1) continue;
            if (t == rt::kDbCell) dbcells.push_back(pos[k]);
            if (t == rt::kDefColWidth) defColWidth = pos[k];
        }
        depth = 0;
        for (size_t k = 0; k < ss.records.size(); ++k) {
            const Record& r = ss.records[k];
            if (r.type == rt::kBof) ++depth;
            if (r.type == rt::kEof) --depth;
            if (depth != 1 || r.type != rt::kIndex || r.size < 16) continue;
            uint8_t* d = out + pos[k] + 4;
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
        if (ss.edited) fixDbCells(ss, pos, out);
    }
}

}  // namespace vexlor::xls::detail
