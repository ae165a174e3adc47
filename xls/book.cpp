/*
 * Reads the Workbook stream into substreams of records, takes formats, XFs, sheets and shared
 * strings from the globals, and builds a sorted cell index for each sheet, from which cell values
 * are read back as text. Parse splits the stream with parseSubstream, then runs parseGlobals and
 * then indexSheet for every sheet. A malformed sheet therefore fails the load rather than a later
 * read. FindCell and LastRow rebuild a stale index before using it. CellText and IsEmpty read each
 * cell's bytes through data(), and numbers go through numberText, which uses the XF-to-format
 * tables filled by parseGlobals.
 */
#include "xls/book.h"

#include <algorithm>
#include <cstring>
#include <span>

#include "xls/biff_strings.h"
#include "xls/byte_io.h"
#include "xls/cell_display.h"
#include "xls/prefault.h"

namespace vexlor::xls::detail {

namespace {

constexpr uint16_t kBiff8 = 0x0600;
constexpr uint16_t kBiff5 = 0x0500;
constexpr uint16_t kGlobalsKind = 0x0005;

// Records of the substream at `pos` up to its matching EOF (charts may nest their own). Two
// passes: the first counts, so that the memory is that of this substream's records, not of
// the rest of the stream.
Substream parseSubstream(const std::vector<uint8_t>& s, size_t pos) {
    Substream ss;
    ss.start = static_cast<uint32_t>(pos);
    for (int pass = 0; pass < 2; ++pass) {
        size_t at = pos, count = 0;
        int depth = 0;
        // The caller puts a BOF at pos, so depth starts at 1 and the loop ends at the EOF that
        // brings it back to 0. For example, BOF, chart BOF, EOF, EOF gives depths 1, 2, 1, 0 and
        // stops after the fourth record.
        do {
            if (at + 4 > s.size())
                throw FormatError("the Workbook stream ends inside a sheet (truncated file)");
            Record r;
            r.type = Le16(&s[at]);
            r.size = Le16(&s[at + 2]);
            r.where = static_cast<uint32_t>(at);
            // The size is widened to size_t before the sum, so a 16-bit size near its top cannot
            // wrap the bound.
            if (at + 4 + r.size > s.size())
                throw FormatError("a record runs past the end of the Workbook stream");
            if (r.type == rt::kBof) ++depth;
            if (r.type == rt::kEof) --depth;
            if (pass == 1) ss.records.push_back(r);
            ++count;
            at += 4 + size_t{r.size};
        } while (depth > 0);
        // The reservation is exactly the counted number of records, so the pushes of the second
        // pass never reallocate.
        if (pass == 0) ReserveFaultedIn(ss.records, count);
    }
    return ss;
}

}  // namespace

// These are the record types that become entries of a sheet's cell index; STRING, the text result
// of a formula, is not one of them.
bool IsCellRecord(uint16_t type) {
    switch (type) {
        case rt::kBlank:
        case rt::kNumber:
        case rt::kLabel:
        case rt::kBoolErr:
        case rt::kFormula:
        case rt::kRk:
        case rt::kMulRk:
        case rt::kMulBlank:
        case rt::kLabelSst:
        case rt::kRString:
            return true;
        default:
            return false;
    }
}

// The stream is moved in first because every Record holds an offset into m_stream, and data()
// reads through it.
void Book::Parse(std::vector<uint8_t> stream) {
    m_stream = std::move(stream);
    const auto& s = m_stream;
    // Record offsets leave their top bit to edited records (Record::kOwned).
    if (s.size() >= Record::kOwned) throw FormatError("the Workbook stream is too large");
    if (s.size() < 8 || Le16(s.data()) != rt::kBof)
        throw FormatError("the Workbook stream does not start with a BOF record");
    // The BOF body starts after the 4-byte header: bytes 4..5 hold the version and bytes 6..7 the
    // substream kind. A body shorter than 8 bytes also gets the BIFF5 message.
    uint16_t version = Le16(s.data() + 4);
    if (version == kBiff5 || Le16(s.data() + 2) < 8)
        throw FormatError("Excel 5.0/95 workbook (BIFF5): only Excel 97-2003 (BIFF8) is supported");
    if (version != kBiff8 || Le16(s.data() + 6) != kGlobalsKind)
        throw FormatError("the Workbook stream is not a BIFF8 workbook");

    size_t pos = 0;
    // Each substream ends at its EOF and the next one must start right after it. The first record
    // that is not a BOF ends the walk, and m_subs[0] is the globals.
    do {
        m_subs.push_back(parseSubstream(s, pos));
        const Record& last = m_subs.back().records.back();
        pos = last.offset() + 4 + size_t{last.size};
    } while (pos + 4 <= s.size() && Le16(&s[pos]) == rt::kBof);
    // The bytes from here to the end of the stream are copied unchanged on save.
    m_trailing = pos;
    parseGlobals();
    // Indexing every sheet now means that a short cell record or a LABELSST past the string table
    // throws from Parse.
    for (Sheet& sh : m_sheets) indexSheet(sh);
}

void Book::parseGlobals() {
    const Substream& g = m_subs[0];
    std::vector<std::span<const uint8_t>> sst;
    bool inSst = false;
    for (const Record& r : g.records) {
        const uint8_t* d = data(r);
        // A CONTINUE joins the table only while it directly follows the SST or another such
        // CONTINUE; any other record clears inSst below.
        if (inSst && r.type == rt::kContinue) {
            sst.emplace_back(d, r.size);
            continue;
        }
        inSst = false;
        switch (r.type) {
            case rt::kFilePass:
                throw FormatError("the workbook is encrypted (password protected)");
            case rt::kDateMode:
                // Only the value 1 selects the 1904 date system.
                if (r.size >= 2) m_date1904 = Le16(d) == 1;
                break;
            case rt::kXf:
                if (r.size >= 6) {
                    // A record's position in these vectors is its XF index. Bytes 2..3 hold the
                    // format index, and bit 2 of bytes 4..5 marks a style XF.
                    m_xfFormat.push_back(Le16(d + 2));
                    m_xfIsStyle.push_back((Le16(d + 4) & 0x0004) != 0);
                }
                break;
            case rt::kFormat:
                // The first two bytes are the format index and a string with a 16-bit count
                // follows. A later FORMAT with the same index replaces the earlier one.
                if (r.size >= 5) m_formats[Le16(d)] = DecodeUnicodeString(d + 2, r.size - 2u, 2);
                break;
            case rt::kBoundSheet: {
                if (r.size < 8) throw FormatError("BOUNDSHEET record too short");
                Sheet sh;
                // Byte 5 is the sheet type, bytes 0..3 the stream offset of the sheet's BOF, and
                // the name has an 8-bit count.
                sh.kind = d[5];
                sh.name = DecodeUnicodeString(d + 6, r.size - 6u, 1);
                uint32_t at = Le32(d);
                // Substreams lie in stream order: a search, not a scan per sheet.
                auto it =
                    std::lower_bound(m_subs.begin() + 1, m_subs.end(), at,
                                     [](const Substream& ss, uint32_t v) { return ss.start < v; });
                if (it != m_subs.end() && it->start == at)
                    sh.substream = static_cast<int>(it - m_subs.begin());
                // substream stays -1 when no substream starts exactly at the stored offset.
                if (sh.substream < 0)
                    throw FormatError("sheet '" + sh.name + "' points outside the Workbook stream");
                // Two sheets over one substream: a write into one would change the other.
                for (const Sheet& other : m_sheets)
                    if (other.substream == sh.substream)
                        throw FormatError("sheets '" + other.name + "' and '" + sh.name +
                                          "' point at the same data in the Workbook stream");
                m_sheets.push_back(std::move(sh));
                break;
            }
            case rt::kSst:
                // The record goes into the segments even when its body is shorter than the 8-byte
                // head; m_hasSst records only whether the head is there.
                m_hasSst = r.size >= 8;
                inSst = true;
                sst.emplace_back(d, r.size);
                break;
            default:
                break;
        }
    }
    // The segments point into m_stream, which the Book keeps for as long as m_sst lives, as
    // ParseSharedStrings requires.
    m_sst = ParseSharedStrings(sst);
}

void Book::indexSheet(const Sheet& sh) const {
    // The sheet's fields are mutable, so this const method can rebuild them from scratch.
    sh.stale = false;
    sh.cells.clear();
    sh.rowStart.clear();
    sh.lastRow = -1;
    const Substream& ss = m_subs[sh.substream];
    // As many entries as the sheet has cells (a MULRK or MULBLANK holds several), so that the
    // memory faulted in at once is the memory that will be filled.
    size_t count = 0;
    int depth = 0;
    for (const Record& r : ss.records) {
        if (r.type == rt::kBof) ++depth;
        if (r.type == rt::kEof) --depth;
        // Records at depth 2 or more belong to an embedded chart substream and are not cells of
        // this sheet.
        if (depth != 1 || !IsCellRecord(r.type)) continue;
        // The record holds 4 bytes of row and first column, one entry per cell, and a 2-byte last
        // column. A MULRK with 3 cells is 4 + 18 + 2 = 24 bytes, and (24 - 6) / 6 = 3. A MULBLANK
        // with 3 cells is 12 bytes, and (12 - 6) / 2 = 3.
        if (r.type == rt::kMulRk && r.size >= 6)
            count += (r.size - 6u) / 6;
        else if (r.type == rt::kMulBlank && r.size >= 6)
            count += (r.size - 6u) / 2;
        else
            ++count;
    }
    ReserveFaultedIn(sh.cells, count);
    depth = 0;
    bool sorted = true;
    for (uint32_t k = 0; k < ss.records.size(); ++k) {
        const Record& r = ss.records[k];
        if (r.type == rt::kBof) ++depth;
        if (r.type == rt::kEof) --depth;
        // The text is decoded only so that a malformed STRING throws now; the result is dropped.
        if (depth == 1 && r.type == rt::kString) DecodeUnicodeString(data(r), r.size, 2);
        if (depth != 1 || !IsCellRecord(r.type)) continue;
        const uint8_t* d = data(r);
        // Every cell record starts with row, column and XF, 2 bytes each.
        if (r.size < 6) throw FormatError("a cell record is too short");
        uint16_t row = Le16(d), col = Le16(d + 2);
        auto add = [&](uint16_t c) {
            if (!sh.cells.empty()) {
                const CellRef& p = sh.cells.back();
                // Any cell that is not strictly after the previous one in row-then-column order,
                // duplicates included, sends the index to the sort.
                if (p.row > row || (p.row == row && p.col >= c)) sorted = false;
            }
            sh.cells.push_back({k, row, c});
        };
        if (r.type == rt::kMulRk || r.type == rt::kMulBlank) {
            size_t each = r.type == rt::kMulRk ? 6 : 2;
            size_t n = (r.size - 6u) / each;
            // Entries that would lie past column 255, the last column of a BIFF8 sheet, are left
            // out of the index.
            for (size_t i = 0; i < n && col + i < 256; ++i) add(static_cast<uint16_t>(col + i));
        } else {
            // These are the smallest bodies that hold the fields the readers take. NUMBER, for
            // instance, needs 6 + 8 bytes for its double, and the default 9 covers LABEL and
            // RSTRING: 6, then a 2-byte count and a flag byte.
            size_t need = r.type == rt::kLabelSst  ? 10
                          : r.type == rt::kNumber  ? 14
                          : r.type == rt::kRk      ? 10
                          : r.type == rt::kBoolErr ? 8
                          : r.type == rt::kFormula ? 20
                          : r.type == rt::kBlank   ? 6
                                                   : 9;
            if (r.size < need) throw FormatError("a cell record is too short");
            // Text that does not fit its record would read as empty later: refuse it now.
            if (r.type == rt::kLabel || r.type == rt::kRString)
                DecodeUnicodeString(d + 6, r.size - 6u, 2);
            // A string the table lacks would read as empty (an unused row), and the table's
            // next addition would fill it in: refuse the workbook instead.
            if (r.type == rt::kLabelSst && Le32(d + 6) >= m_sst.size())
                throw FormatError("a cell points past the shared-string table (string " +
                                  std::to_string(Le32(d + 6)) + " of " +
                                  std::to_string(m_sst.size()) + ")");
            add(col);
        }
    }
    if (!sorted)
        std::stable_sort(sh.cells.begin(), sh.cells.end(), [](const CellRef& a, const CellRef& b) {
            return a.row != b.row ? a.row < b.row : a.col < b.col;
        });
    if (sh.cells.empty()) return;
    sh.lastRow = sh.cells.back().row;
    // A row table for a sheet of few cells far down would cost more than its cells: such a
    // sheet is searched instead, so memory stays in proportion to the file.
    if (static_cast<size_t>(sh.lastRow) + 2 > 2 * sh.cells.size() + 64) return;
    ReserveFaultedIn(sh.rowStart, static_cast<size_t>(sh.lastRow) + 2);
    // lastRow + 2 entries let rowStart[r + 1] exist for every r up to lastRow, and the last one
    // equals cells.size().
    sh.rowStart.assign(static_cast<size_t>(sh.lastRow) + 2, 0);
    size_t i = 0;
    // For cells in rows 0, 0 and 2 this gives rowStart 0, 2, 2, 3, so row 1 is an empty range.
    for (int r = 0; r <= sh.lastRow + 1; ++r) {
        while (i < sh.cells.size() && sh.cells[i].row < r) ++i;
        sh.rowStart[r] = static_cast<uint32_t>(i);
    }
}

const CellRef* Book::FindCell(const Sheet& sh, int row, int col) const {
    if (sh.stale) indexSheet(sh);
    // Rows outside 0..lastRow return before rowStart is read. A column past every cell simply
    // finds nothing.
    if (row < 0 || row > sh.lastRow || col < 0) return nullptr;
    // Without a row table, one binary search over all cells by (row, column) takes its place.
    if (sh.rowStart.empty()) {
        auto it = std::lower_bound(sh.cells.begin(), sh.cells.end(), std::pair{row, col},
                                   [](const CellRef& c, std::pair<int, int> v) {
                                       return c.row != v.first ? c.row < v.first : c.col < v.second;
                                   });
        return (it != sh.cells.end() && it->row == row && it->col == col) ? &*it : nullptr;
    }
    auto first = sh.cells.begin() + sh.rowStart[row];
    auto last = sh.cells.begin() + sh.rowStart[row + 1];
    auto it = std::lower_bound(first, last, col, [](const CellRef& c, int v) { return c.col < v; });
    return (it != last && it->col == col) ? &*it : nullptr;
}

uint16_t Book::cellXf(const Record& r, const CellRef& cell) const {
    const uint8_t* d = data(r);
    // MULRK entries are 6 bytes from body offset 4 and start with the XF, while MULBLANK entries
    // are only the XF. Other records keep the XF at offset 4.
    if (r.type == rt::kMulRk) return Le16(d + 4 + 6 * size_t{entryOf(r, cell)});
    if (r.type == rt::kMulBlank) return Le16(d + 4 + 2 * size_t{entryOf(r, cell)});
    return Le16(d + 4);
}

std::string Book::numberText(double v, uint16_t xf) const {
    // An XF index past the XF records gives plain number text.
    if (xf < m_xfFormat.size()) {
        uint16_t ifmt = m_xfFormat[xf];
        auto it = m_formats.find(ifmt);
        std::string_view custom = it == m_formats.end() ? std::string_view{} : it->second;
        if (IsDateFormat(ifmt, custom)) return DateText(v, m_date1904);
    }
    return NumberText(v);
}

std::string Book::formulaText(const Substream& ss, uint32_t k) const {
    const Record& r = ss.records[k];
    const uint8_t* d = data(r);
    // Bytes 6..13 hold the result. When bytes 12..13 are 0xFFFF it is not a double: byte 6 then
    // gives the kind (0 text, 1 boolean, 2 error) and byte 8 the value.
    if (Le16(d + 12) != 0xFFFF) {
        double v;
        std::memcpy(&v, d + 6, sizeof v);
        return numberText(v, Le16(d + 4));
    }
    switch (d[6]) {
        case 1:
            return BoolErrText(d[8], false);
        case 2:
            return BoolErrText(d[8], true);
        case 0:
            // A text result lives in the STRING record that follows. SHRFMLA, ARRAY and TABLE
            // records may stand between; any other record means there is no text, and the result
            // is empty.
            for (uint32_t j = k + 1; j < ss.records.size(); ++j) {
                const Record& n = ss.records[j];
                if (n.type == rt::kShrFmla || n.type == rt::kArray || n.type == rt::kTable)
                    continue;
                if (n.type == rt::kString) return DecodeUnicodeString(data(n), n.size, 2);
                break;
            }
            return {};
        default:
            return {};
    }
}

std::string Book::CellText(const Sheet& sh, const CellRef& cell) const {
    const Substream& ss = m_subs[sh.substream];
    const Record& r = ss.records[cell.record];
    const uint8_t* d = data(r);
    switch (r.type) {
        case rt::kLabelSst: {
            uint32_t i = Le32(d + 6);
            // An index past the table gives empty text.
            return i < m_sst.size() ? m_sst.text(i) : std::string{};
        }
        case rt::kLabel:
        case rt::kRString:
            // The text starts at body byte 6 with a 16-bit count.
            return DecodeUnicodeString(d + 6, r.size - 6u, 2);
        case rt::kNumber: {
            double v;
            std::memcpy(&v, d + 6, sizeof v);
            return numberText(v, Le16(d + 4));
        }
        case rt::kRk:
            return numberText(DecodeRk(Le32(d + 6)), Le16(d + 4));
        case rt::kMulRk: {
            // Each MULRK entry is a 2-byte XF followed by a 4-byte RK value.
            const uint8_t* p = d + 4 + 6 * size_t{entryOf(r, cell)};
            return numberText(DecodeRk(Le32(p + 2)), Le16(p));
        }
        case rt::kBoolErr:
            // Byte 6 is the value, and a nonzero byte 7 marks it as an error rather than a
            // boolean.
            return BoolErrText(d[6], d[7] != 0);
        case rt::kFormula:
            return formulaText(ss, cell.record);
        default:
            return {};
    }
}

bool Book::IsEmpty(const Sheet& sh, const CellRef& cell) const {
    const Record& r = m_subs[sh.substream].records[cell.record];
    const uint8_t* d = data(r);
    switch (r.type) {
        case rt::kLabelSst: {
            uint32_t i = Le32(d + 6);
            // The table answers from its stored count, without making the text.
            return i >= m_sst.size() || m_sst.empty(i);
        }
        case rt::kLabel:
        case rt::kRString:
            // The 16-bit character count is enough; the text is not decoded.
            return Le16(d + 6) == 0;
        case rt::kBlank:
        case rt::kMulBlank:
            return true;
        case rt::kFormula:
            // A formula's emptiness depends on its result, so its text has to be made.
            return CellText(sh, cell).empty();
        default:
            return false;  // numbers, booleans and errors always show something
    }
}

}  // namespace vexlor::xls::detail
