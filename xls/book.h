#pragma once
// The Workbook stream as the component keeps it: substreams (globals, then one per sheet) made
// of records that point into the loaded stream until an edit gives them bytes of their own.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "xls/biff_strings.h"
#include "xls/byte_io.h"

namespace vexlor::xls::detail {

namespace rt {
inline constexpr uint16_t kBof = 0x0809, kEof = 0x000A, kBoundSheet = 0x0085, kSst = 0x00FC,
                          kExtSst = 0x00FF, kContinue = 0x003C, kXf = 0x00E0, kFormat = 0x041E,
                          kDateMode = 0x0022, kFilePass = 0x002F, kIndex = 0x020B, kDbCell = 0x00D7,
                          kRow = 0x0208, kDimensions = 0x0200, kDefColWidth = 0x0055,
                          kColInfo = 0x007D, kBlank = 0x0201, kNumber = 0x0203, kLabel = 0x0204,
                          kBoolErr = 0x0205, kFormula = 0x0006, kString = 0x0207, kRk = 0x027E,
                          kMulRk = 0x00BD, kMulBlank = 0x00BE, kLabelSst = 0x00FD,
                          kRString = 0x00D6, kShrFmla = 0x04BC, kArray = 0x0221, kTable = 0x0236,
                          kWindow2 = 0x023E;
}  // namespace rt

inline constexpr size_t kMaxRecordData = 8224;

// 8 bytes: a 65,535-row sheet has some 450,000 records, and every byte of each one is memory
// that a load must fault in (docs/PERFORMANCE.md, "Workbook").
struct Record {
    static constexpr uint32_t kOwned = 0x80000000u;  // the loaded stream is below 2 GiB

    uint16_t type = 0;
    uint16_t size = 0;
    // Where the bytes are: the offset of the header in the loaded stream, or (kOwned set) the
    // index into Book::m_owned of the bytes an edit gave the record.
    uint32_t where = 0;

    bool owned() const { return (where & kOwned) != 0; }
    uint32_t offset() const { return where; }  // of a record that is not owned
    uint32_t ownedIndex() const { return where & ~kOwned; }
};
static_assert(sizeof(Record) == 8);

struct Substream {
    uint32_t start = 0;  // in the loaded stream
    std::vector<Record> records;
    bool edited = false;
};

// 8 bytes, for the same reason as Record. A cell of a MULRK or MULBLANK is the entry
// col - (the record's first column) of that record.
struct CellRef {
    uint32_t record;  // index into the substream's records
    uint16_t row;
    uint16_t col;
};
static_assert(sizeof(CellRef) == 8);

struct Sheet {
    std::string name;
    uint8_t kind = 0;    // 0 worksheet, 2 chart, 6 macro module
    int substream = -1;  // index into Book::m_subs
    // The cell index, built again on first use after an edit (a save needs none).
    mutable bool stale = false;
    mutable std::vector<CellRef> cells;      // sorted by row, then column
    mutable std::vector<uint32_t> rowStart;  // rowStart[r]..rowStart[r+1]: the cells of row r
    mutable int lastRow = -1;
};

bool IsCellRecord(uint16_t type);

class Book {
  public:
    // Throws FormatError.
    void Parse(std::vector<uint8_t> stream);
    std::vector<uint8_t> Serialize() const;
    // The same, written to `out`, which holds SerializedSize() bytes.
    size_t SerializedSize() const;
    void SerializeInto(uint8_t* out) const;

    const std::vector<Sheet>& sheets() const { return m_sheets; }
    int LastRow(const Sheet& sh) const {
        if (sh.stale) indexSheet(sh);
        return sh.lastRow;
    }
    const CellRef* FindCell(const Sheet& sh, int row, int col) const;
    std::string CellText(const Sheet& sh, const CellRef& cell) const;
    bool IsEmpty(const Sheet& sh, const CellRef& cell) const;

    // Throws FormatError when the cell cannot be written safely.
    void SetCellText(int sheet, int row, int col, std::string_view text);

  private:
    const uint8_t* data(const Record& r) const {
        return !r.owned() ? m_stream.data() + r.offset() + 4 : m_owned[r.ownedIndex()].data();
    }
    Record makeRecord(uint16_t type, std::vector<uint8_t> bytes);
    std::vector<uint8_t>& ownedData(Record& r);  // copies the bytes out on first use

    void parseGlobals();
    void indexSheet(const Sheet& sh) const;
    uint16_t cellXf(const Record& r, const CellRef& cell) const;
    // The entry of `cell` in its MULRK or MULBLANK record `r`.
    uint16_t entryOf(const Record& r, const CellRef& cell) const {
        return static_cast<uint16_t>(cell.col - Le16(data(r) + 2));
    }
    std::string numberText(double v, uint16_t xf) const;
    std::string formulaText(const Substream& ss, uint32_t k) const;

    // Editing steps (sheet_edit.cpp / shared_string_edit.cpp).
    // Index of `text` in the shared strings, added if need be; nullopt: write it inline.
    std::optional<uint32_t> sharedStringIndex(std::string_view text);
    void appendSharedString(std::string_view text);
    void changeSstTotal(int delta);
    uint16_t defaultXf(const Substream& ss, int col) const;
    std::vector<Record> splitMulti(const Record& r, int col, std::vector<Record> middle);
    // Inserts the cell record (and a ROW record the row lacks); returns where the ROW record
    // of the row stands afterwards (records.size() when the sheet has none) and fills
    // `inserted` with the positions of the new records, in the order they went in.
    size_t insertCell(const Sheet& sh, Substream& ss, int row, int col, Record cell,
                      std::vector<size_t>& inserted);
    // The same next to a cell of the same row that a fresh index knows, without a walk over
    // the sheet; nullopt when the index cannot tell where (then the walk decides).
    std::optional<size_t> insertNextToRow(const Sheet& sh, Substream& ss, int row, int col,
                                          const Record& cell, std::vector<size_t>& inserted);
    void widenRanges(Substream& ss, size_t rowRec, int row, int col);
    // Brings a fresh cell index up to date with a cell inserted at record `at` after records
    // went in at `inserted`, instead of indexing the whole sheet again at the next look-up.
    void noteInsertedCell(const Sheet& sh, int row, int col, const std::vector<size_t>& inserted);
    void resizeDbCells(Substream& ss);

    std::vector<uint8_t> m_stream;
    std::vector<std::vector<uint8_t>> m_owned;
    std::vector<Substream> m_subs;
    size_t m_trailing = 0;  // stream bytes after the last substream, kept as they are
    std::vector<Sheet> m_sheets;
    SharedStrings m_sst;
    bool m_hasSst = false;
    bool m_date1904 = false;
    std::vector<uint16_t> m_xfFormat;
    std::vector<bool> m_xfIsStyle;
    std::unordered_map<uint16_t, std::string> m_formats;
};

}  // namespace vexlor::xls::detail
