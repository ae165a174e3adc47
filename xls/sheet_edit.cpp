// Writing one cell: the cell's own record is replaced (a MULRK or MULBLANK that holds it is
// split around it) or a new record goes where the cell table keeps that row, and the ranges
// that describe the table (DIMENSIONS, ROW, INDEX, DBCELL sizes) grow to cover it.
#include <algorithm>
#include <optional>

#include "text/text_convert.h"
#include "xls/biff_strings.h"
#include "xls/book.h"
#include "xls/byte_io.h"

namespace vexlor::xls::detail {

namespace {

// The highest row and column a cell may have. SetCellText refuses anything past them before it
// changes anything.
constexpr int kLastRow = 65535;
constexpr int kLastCol = 255;
// The limit is counted in the wide units that AnsiToWide produces, not in bytes of the ANSI text.
constexpr size_t kMaxTextChars = 32767;
// This XF is used when no COLINFO covers the column. defaultXf replaces it with the first
// non-style XF when it is out of range or is a style XF.
constexpr uint16_t kNormalCellXf = 15;

// These records belong to the cell record before them. Insertion steps over them, so a new cell
// never lands between a cell and its follower, and they count as part of the cell area.
bool isFollower(uint16_t type) {
    return type == rt::kString || type == rt::kShrFmla || type == rt::kArray ||
           type == rt::kTable || type == rt::kContinue;
}

// Builds the six-byte head that every cell record starts with: row, column and XF, written 16 bits
// each.
std::vector<uint8_t> cellHeader(int row, int col, uint16_t xf) {
    std::vector<uint8_t> b;
    Append16(b, static_cast<uint32_t>(row));
    Append16(b, static_cast<uint32_t>(col));
    Append16(b, xf);
    return b;
}

// Counts BOF/EOF nesting. step is true only for records directly inside the outermost BOF..EOF,
// not for those bounds themselves. For BOF, X, BOF, Y, EOF, EOF it returns false, true, false,
// false, false, false, so an embedded substream's records are skipped.
struct Depth {
    int value = 0;
    bool step(uint16_t type) {  // true while inside the sheet's own records
        if (type == rt::kBof) ++value;
        bool inside = value == 1;
        if (type == rt::kEof) --value;
        return inside && type != rt::kBof && type != rt::kEof;
    }
};

}  // namespace

// The bytes move into m_owned, and `where` keeps their index with the kOwned bit. A record refers
// to its data by index, so it stays valid as m_owned grows. The size field is 16 bits, hence the
// 0xFFFF limit.
Record Book::makeRecord(uint16_t type, std::vector<uint8_t> bytes) {
    if (bytes.size() > 0xFFFF) throw FormatError("record too long");
    Record r;
    r.type = type;
    r.size = static_cast<uint16_t>(bytes.size());
    r.where = static_cast<uint32_t>(m_owned.size()) | Record::kOwned;
    m_owned.push_back(std::move(bytes));
    return r;
}

// Copy-on-write. The first call copies the record's bytes into m_owned and points the record
// there; later calls return the same buffer. The returned reference lives in a vector, so it may
// dangle after the next makeRecord or copy.
std::vector<uint8_t>& Book::ownedData(Record& r) {
    if (!r.owned()) {
        const uint8_t* d = data(r);
        m_owned.emplace_back(d, d + r.size);
        r.where = static_cast<uint32_t>(m_owned.size() - 1) | Record::kOwned;
    }
    return m_owned[r.ownedIndex()];
}

// Uses the XF of a COLINFO before the first ROW or cell whose range holds `col`; the last match
// wins. For COLINFO cols 2-5 with XF 20 and col 3, the result is 20 unless XF 20 is a style XF.
uint16_t Book::defaultXf(const Substream& ss, int col) const {
    uint16_t xf = kNormalCellXf;
    for (const Record& r : ss.records) {
        if (r.type == rt::kRow || IsCellRecord(r.type)) break;  // column formats come first
        if (r.type != rt::kColInfo || r.size < 8) continue;
        const uint8_t* d = data(r);
        if (col >= Le16(d) && col <= Le16(d + 2)) xf = Le16(d + 6);
    }
    if (xf < m_xfIsStyle.size() && !m_xfIsStyle[xf]) return xf;
    for (size_t i = 0; i < m_xfIsStyle.size(); ++i)
        if (!m_xfIsStyle[i]) return static_cast<uint16_t>(i);
    return 0;
}

// Replaces `r`, a MULRK (6-byte entries: XF and RK value) or MULBLANK (2-byte XF entries), by its
// left part, `middle` and its right part. `col` must lie inside its range. For MULBLANK row 4 cols
// 1-5 and col 3: cols 1-2, middle, then cols 4-5.
std::vector<Record> Book::splitMulti(const Record& r, int col, std::vector<Record> middle) {
    const uint8_t* d = data(r);
    bool rk = r.type == rt::kMulRk;
    size_t each = rk ? 6 : 2;
    size_t n = (r.size - 6u) / each;
    int row = Le16(d), first = Le16(d + 2);
    size_t at = static_cast<size_t>(col - first);
    // A single entry becomes a plain RK or BLANK record; longer runs keep the multi layout of row,
    // first column, entries and last column.
    auto part = [&](size_t from, size_t to) -> std::vector<Record> {  // entries [from, to)
        if (from >= to) return {};
        const uint8_t* e = d + 4 + each * from;
        if (to - from == 1) {
            std::vector<uint8_t> b = cellHeader(row, first + static_cast<int>(from), Le16(e));
            if (rk) b.insert(b.end(), e + 2, e + 6);
            return {makeRecord(rk ? rt::kRk : rt::kBlank, std::move(b))};
        }
        std::vector<uint8_t> b;
        Append16(b, static_cast<uint32_t>(row));
        Append16(b, static_cast<uint32_t>(first + static_cast<int>(from)));
        b.insert(b.end(), e, e + each * (to - from));
        Append16(b, static_cast<uint32_t>(first + static_cast<int>(to) - 1));
        return {makeRecord(r.type, std::move(b))};
    };
    std::vector<Record> out = part(0, at);
    out.insert(out.end(), middle.begin(), middle.end());
    std::vector<Record> right = part(at + 1, n);
    out.insert(out.end(), right.begin(), right.end());
    return out;
}

// Uses the sorted cell index to put the cell beside a cell of the same row and returns that row's
// ROW record. It returns nullopt without inserting when the index is stale, the row has no cells
// yet, or no ROW record for it precedes the run.
std::optional<size_t> Book::insertNextToRow(const Sheet& sh, Substream& ss, int row, int col,
                                            const Record& cell, std::vector<size_t>& inserted) {
    if (sh.stale) return std::nullopt;
    auto& recs = ss.records;
    auto it = std::lower_bound(sh.cells.begin(), sh.cells.end(), std::pair{row, col},
                               [](const CellRef& c, std::pair<int, int> v) {
                                   return c.row != v.first ? c.row < v.first : c.col < v.second;
                               });
    size_t at;
    if (it != sh.cells.end() && it->row == row) {
        // Placing it before the next cell of the row keeps the cells in column order.
        at = it->record;  // before the next cell of the row
    } else if (it != sh.cells.begin() && std::prev(it)->row == row) {
        at = std::prev(it)->record + 1u;  // after the previous one and what follows it
        while (at < recs.size() && isFollower(recs[at].type)) ++at;
    } else {
        return std::nullopt;
    }
    // The row's ROW record stands among those just before this run of cells.
    size_t k = at;
    while (k > 0 && (IsCellRecord(recs[k - 1].type) || isFollower(recs[k - 1].type))) --k;
    // Walks back through the block of ROW records that directly precedes the run of cells, looking
    // for the one whose first field equals `row`.
    std::optional<size_t> rowRec;
    for (; k > 0 && recs[k - 1].type == rt::kRow; --k)
        if (recs[k - 1].size >= 16 && Le16(data(recs[k - 1])) == row) rowRec = k - 1;
    if (!rowRec) return std::nullopt;
    recs.insert(recs.begin() + static_cast<std::ptrdiff_t>(at), cell);
    inserted.push_back(at);
    return rowRec;
}

// The fallback when insertNextToRow fails. It returns the row's ROW record, or recs.size() when
// the sheet has no ROW records. An added ROW record is pushed to `inserted` before the cell, so
// the cell is always last.
size_t Book::insertCell(const Sheet& sh, Substream& ss, int row, int col, Record cell,
                        std::vector<size_t>& inserted) {
    if (auto rowRec = insertNextToRow(sh, ss, row, col, cell, inserted)) return *rowRec;
    auto& recs = ss.records;
    auto key = [&](const Record& r) {
        const uint8_t* d = data(r);
        return std::pair<int, int>(Le16(d), Le16(d + 2));
    };
    const std::pair<int, int> target(row, col);

    size_t rowRec = recs.size(), firstRowAfter = recs.size(), lastRowRec = recs.size();
    Depth depth;
    for (size_t k = 0; k < recs.size(); ++k) {
        // Only ROW records at sheet depth with at least 16 bytes count. Rows are ascending, so the
        // first with r > row is where a new row belongs.
        if (!depth.step(recs[k].type) || recs[k].type != rt::kRow || recs[k].size < 16) continue;
        int r = Le16(data(recs[k]));
        if (r == row) rowRec = k;
        if (r > row && firstRowAfter == recs.size()) firstRowAfter = k;
        lastRowRec = k;
    }
    bool hasRows = lastRowRec != recs.size();
    size_t areaBegin = recs.size(), areaEnd = recs.size();
    if (hasRows) {
        if (rowRec == recs.size()) {
            // The new ROW spans col to col+1 and borrows its height from the next row, or from the
            // last row when this one comes after all of them.
            const Record& like = recs[firstRowAfter != recs.size() ? firstRowAfter : lastRowRec];
            std::vector<uint8_t> b;
            Append16(b, static_cast<uint32_t>(row));
            Append16(b, static_cast<uint32_t>(col));
            Append16(b, static_cast<uint32_t>(col + 1));
            Append16(b, Le16(data(like) + 6));  // height of a neighbouring row
            Append32(b, 0);
            Append32(b, 0x0100);  // reserved bit that must be set
            rowRec = firstRowAfter != recs.size() ? firstRowAfter : lastRowRec + 1;
            recs.insert(recs.begin() + static_cast<std::ptrdiff_t>(rowRec),
                        makeRecord(rt::kRow, std::move(b)));
            inserted.push_back(rowRec);
        }
        // Cells of the block start after the run of ROW records that contains rowRec.
        areaBegin = rowRec;
        while (areaBegin < recs.size() && recs[areaBegin].type == rt::kRow) ++areaBegin;
    } else {
        // Without ROW records, the cell area starts at the first cell record at sheet depth.
        depth = Depth{};
        for (size_t k = 0; k < recs.size(); ++k) {
            if (!depth.step(recs[k].type)) continue;
            if (IsCellRecord(recs[k].type)) {
                areaBegin = k;
                break;
            }
        }
        if (areaBegin == recs.size()) {
            // No cells yet: the table goes after DIMENSIONS, else before WINDOW2 or EOF.
            size_t at = recs.size() - 1;
            depth = Depth{};
            for (size_t k = 0; k < recs.size(); ++k) {
                bool inside = depth.step(recs[k].type);
                if (inside && recs[k].type == rt::kDimensions) {
                    at = k + 1;
                    break;
                }
                if (inside && recs[k].type == rt::kWindow2 && at == recs.size() - 1) at = k;
            }
            recs.insert(recs.begin() + static_cast<std::ptrdiff_t>(at), cell);
            inserted.push_back(at);
            return recs.size();
        }
    }
    areaEnd = areaBegin;
    while (areaEnd < recs.size() &&
           (IsCellRecord(recs[areaEnd].type) || isFollower(recs[areaEnd].type)))
        ++areaEnd;
    size_t at = areaEnd;
    // The key reads row and column from the first two fields. Inserting before the first greater
    // cell leaves each earlier cell's followers attached to it.
    for (size_t k = areaBegin; k < areaEnd; ++k) {
        if (IsCellRecord(recs[k].type) && key(recs[k]) > target) {
            at = k;
            break;
        }
    }
    recs.insert(recs.begin() + static_cast<std::ptrdiff_t>(at), cell);
    inserted.push_back(at);
    // Without ROW records recs.size() is returned, which widenRanges takes as no ROW record to
    // widen.
    return hasRows ? rowRec : recs.size();
}

// Keeps the cell index valid after insertCell. Positions are shifted in insertion order, so a ROW
// inserted first moves the cells after it before the cell's own insertion is counted. A row past
// lastRow would need a larger rowStart, so the sheet is marked stale instead.
void Book::noteInsertedCell(const Sheet& sh, int row, int col,
                            const std::vector<size_t>& inserted) {
    if (sh.stale || inserted.empty()) return;
    if (!sh.rowStart.empty() && row > sh.lastRow) {  // the row table would have to grow
        sh.stale = true;
        return;
    }
    for (size_t at : inserted)
        for (CellRef& c : sh.cells)
            if (c.record >= at) ++c.record;
    auto it = std::lower_bound(sh.cells.begin(), sh.cells.end(), std::pair{row, col},
                               [](const CellRef& c, std::pair<int, int> v) {
                                   return c.row != v.first ? c.row < v.first : c.col < v.second;
                               });
    // inserted.back() is the new cell's record. rowStart then moves by one for every later row.
    sh.cells.insert(it, CellRef{static_cast<uint32_t>(inserted.back()), static_cast<uint16_t>(row),
                                static_cast<uint16_t>(col)});
    for (size_t r = static_cast<size_t>(row) + 1; r < sh.rowStart.size(); ++r) ++sh.rowStart[r];
    sh.lastRow = std::max(sh.lastRow, row);
}

// ROW keeps its first column at offset 2 and last+1 at offset 4; it is empty when last+1 <= first.
// With ROW cols 2-5 (2 and 6) and col 8, it becomes 2 and 9. rowRec == records.size() skips the
// ROW record.
void Book::widenRanges(Substream& ss, size_t rowRec, int row, int col) {
    if (rowRec < ss.records.size()) {
        auto& d = ownedData(ss.records[rowRec]);
        bool empty = Le16(d.data() + 4) <= Le16(d.data() + 2);
        Put16(d.data() + 2, empty ? col : std::min<uint32_t>(Le16(d.data() + 2), col));
        Put16(d.data() + 4, empty ? col + 1 : std::max<uint32_t>(Le16(d.data() + 4), col + 1));
    }
    // A sheet has one DIMENSIONS and one INDEX record, both before its cells.
    bool dimensions = false, index = false;
    Depth depth;
    for (Record& r : ss.records) {
        if (dimensions && index) break;
        if (!depth.step(r.type)) continue;
        if (r.type == rt::kDimensions && r.size >= 12) {
            dimensions = true;
            auto& d = ownedData(r);
            // A zero rwMac means the sheet has no cells yet, so the range is set to this cell
            // alone instead of widened.
            bool empty = Le32(d.data() + 4) == 0;
            uint32_t rwMic = empty ? row : std::min<uint32_t>(Le32(d.data()), row);
            uint32_t rwMac = empty ? row + 1 : std::max<uint32_t>(Le32(d.data() + 4), row + 1);
            uint32_t colMic = empty ? col : std::min<uint32_t>(Le16(d.data() + 8), col);
            uint32_t colMac = empty ? col + 1 : std::max<uint32_t>(Le16(d.data() + 10), col + 1);
            Put32(d.data(), rwMic);
            Put32(d.data() + 4, rwMac);
            Put16(d.data() + 8, colMic);
            Put16(d.data() + 10, colMac);
        } else if (r.type == rt::kIndex && r.size >= 16) {
            index = true;
            auto& d = ownedData(r);
            // INDEX keeps its first row at offset 4 and last row + 1 at offset 8, with the same
            // empty rule as DIMENSIONS.
            bool empty = Le32(d.data() + 8) == 0;
            Put32(d.data() + 4, empty ? row : std::min<uint32_t>(Le32(d.data() + 4), row));
            Put32(d.data() + 8, empty ? row + 1 : std::max<uint32_t>(Le32(d.data() + 8), row + 1));
        }
    }
}

// Gives each DBCELL 4 bytes plus 2 for every ROW record since the previous DBCELL; 3 rows give 10
// bytes. Records replaced this way hold only zeros.
void Book::resizeDbCells(Substream& ss) {
    Depth depth;
    size_t rows = 0;
    for (Record& r : ss.records) {
        if (!depth.step(r.type)) continue;
        if (r.type == rt::kRow) ++rows;
        if (r.type != rt::kDbCell) continue;
        if (rows > 0 && r.size != 4 + 2 * rows)
            r = makeRecord(rt::kDbCell, std::vector<uint8_t>(4 + 2 * rows, 0));
        rows = 0;
    }
}

void Book::SetCellText(int sheetIndex, int row, int col, std::string_view text) {
    if (sheetIndex < 0 || sheetIndex >= static_cast<int>(m_sheets.size()))
        throw FormatError("the workbook has no sheet " + std::to_string(sheetIndex));
    Sheet& sh = m_sheets[sheetIndex];
    if (sh.kind != 0) throw FormatError("sheet '" + sh.name + "' is not a worksheet");
    if (row < 0 || row > kLastRow || col < 0 || col > kLastCol)
        throw FormatError("cell outside the sheet (rows 0-65535, columns 0-255)");
    if (AnsiToWide(text).size() > kMaxTextChars)
        throw FormatError("text longer than 32767 characters");

    Substream& ss = m_subs[sh.substream];
    const CellRef* cell = FindCell(sh, row, col);
    // Every refusal comes before the first change, so a refused edit changes nothing.
    if (cell && ss.records[cell->record].type == rt::kFormula) {
        size_t j = cell->record + 1u;
        if (j < ss.records.size() &&
            (ss.records[j].type == rt::kShrFmla || ss.records[j].type == rt::kArray ||
             ss.records[j].type == rt::kTable))
            throw FormatError("the cell anchors a shared or array formula of other cells");
    }
    uint16_t xf = cell ? cellXf(ss.records[cell->record], *cell) : defaultXf(ss, col);
    // Clearing a missing or already blank cell returns here, before anything changes, including
    // the edited flag.
    if (text.empty()) {
        if (!cell) return;
        uint16_t t = ss.records[cell->record].type;
        if (t == rt::kBlank || t == rt::kMulBlank) return;
    }

    Record fresh;
    if (text.empty()) {
        fresh = makeRecord(rt::kBlank, cellHeader(row, col, xf));
    } else if (std::optional<uint32_t> isst = sharedStringIndex(text)) {
        std::vector<uint8_t> b = cellHeader(row, col, xf);
        Append32(b, *isst);
        fresh = makeRecord(rt::kLabelSst, std::move(b));
        changeSstTotal(+1);
    } else {
        // No shared string table that can take a new string: the text goes in the cell.
        std::vector<uint8_t> b = cellHeader(row, col, xf);
        std::vector<uint8_t> s = EncodeUnicodeString(text);
        b.insert(b.end(), s.begin(), s.end());
        fresh = makeRecord(rt::kLabel, std::move(b));
    }

    // The cell index stays valid where the edit keeps every record in its place, and is
    // updated for an inserted cell; anything else indexes the sheet again at the next look-up.
    bool reindex = true;
    bool rowAdded = false;
    if (cell) {
        size_t k = cell->record;
        Record old = ss.records[k];
        size_t erase = 1;
        // A formula's cached STRING record and its CONTINUE records are erased together with it.
        if (old.type == rt::kFormula) {
            size_t j = k + 1;
            while (j < ss.records.size() &&
                   (ss.records[j].type == rt::kString || ss.records[j].type == rt::kContinue))
                ++j, ++erase;
        }
        if (old.type == rt::kLabelSst) changeSstTotal(-1);
        std::vector<Record> repl = (old.type == rt::kMulRk || old.type == rt::kMulBlank)
                                       ? splitMulti(old, col, {fresh})
                                       : std::vector<Record>{fresh};
        // The index stays valid only when exactly one record replaces exactly one record.
        // Splitting a MULBLANK into three, or dropping a STRING, moves later records.
        reindex = erase != 1 || repl.size() != 1;
        auto at = ss.records.begin() + static_cast<std::ptrdiff_t>(k);
        at = ss.records.erase(at, at + static_cast<std::ptrdiff_t>(erase));
        ss.records.insert(at, repl.begin(), repl.end());
    } else {
        std::vector<size_t> inserted;
        const size_t rowRec = insertCell(sh, ss, row, col, fresh, inserted);
        widenRanges(ss, rowRec, row, col);
        noteInsertedCell(sh, row, col, inserted);
        reindex = false;
        // More than one insertion means insertCell also added a ROW record, which changes the
        // DBCELL sizes.
        rowAdded = inserted.size() > 1;
    }
    // DBCELL sizes follow the number of ROW records: set on the first edit, then kept.
    if (!ss.edited || rowAdded) resizeDbCells(ss);
    ss.edited = true;
    if (reindex) sh.stale = true;
}

}  // namespace vexlor::xls::detail
