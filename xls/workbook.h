#pragma once
// An Excel 97-2003 workbook (.xls: compound file with a BIFF8 Workbook stream). Reads the text
// that each cell shows, writes text into single cells and saves atomically, keeping every other
// record and stream of the file as it was.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vexlor::xls {

namespace detail {
class Book;
}
class CompoundFile;

class Workbook {
  public:
    Workbook();
    ~Workbook();
    Workbook(Workbook&&) noexcept;
    Workbook& operator=(Workbook&&) noexcept;

    // false, with Error() telling why, for anything that is not a readable BIFF8 workbook.
    bool Load(const std::filesystem::path& path);
    bool LoadFromMemory(std::span<const uint8_t> bytes);
    const std::string& Error() const { return m_error; }

    int SheetCount() const;
    std::string SheetName(int sheet) const;
    // Highest row index holding a cell record; -1 for an empty sheet.
    int LastRow(int sheet) const;
    // UTF-8 text the cell shows: text as it is, numbers, dates and booleans as text, blank and
    // missing cells (and rows or columns beyond the data) as "".
    std::string CellText(int sheet, int row, int col) const;
    // CellText(...).empty(), without making the text.
    bool IsCellEmpty(int sheet, int row, int col) const;
    // Row and column of every cell that holds a record (blank ones too), by row, then column:
    // the cells a reader that walks the whole sheet may find. Empty for a sheet that is not.
    std::vector<std::pair<int, int>> CellPositions(int sheet) const;

    // Puts `text` (UTF-8) into the cell, keeping its format; "" clears it. false when the cell
    // cannot be written (Error() says why); the workbook is then unchanged.
    bool SetCellText(int sheet, int row, int col, std::string_view text);

    std::vector<uint8_t> SaveToMemory() const;
    // Writes a new file beside `path`, flushes it and renames it over `path`. On any failure
    // `path` keeps its old contents and Error() says what went wrong.
    bool Save(const std::filesystem::path& path);

  private:
    struct Loaded;
    // Loads the container that `container` parses; false with m_error on any failure.
    bool parse(const std::function<CompoundFile()>& container);
    std::unique_ptr<Loaded> m_loaded;
    std::string m_error;
};

}  // namespace vexlor::xls
