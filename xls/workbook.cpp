#include "xls/workbook.h"

#include <functional>
#include <new>
#ifdef _WIN32
#include <fstream>
#else
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#endif

#include "xls/atomic_file.h"
#include "xls/book.h"
#include "xls/byte_io.h"
#include "xls/compound_file.h"
#include "xls/pool_lock.h"

namespace vexlor::xls {

namespace {
// Far above any real workbook (BIFF8 sheets stop at 65,536 rows) and far below what would hurt.
constexpr uintmax_t kMaxFileSize = uintmax_t{1} << 30;
// Shown for a cell whose record cannot be read: something is there, so it must not look empty.
constexpr const char* kUnreadable = "\uFFFD";
}  // namespace

struct Workbook::Loaded {
    CompoundFile container;
    int workbookEntry = -1;
    detail::Book book;
};

Workbook::Workbook() = default;
Workbook::~Workbook() = default;
Workbook::Workbook(Workbook&&) noexcept = default;
Workbook& Workbook::operator=(Workbook&&) noexcept = default;

bool Workbook::Load(const std::filesystem::path& path) {
    m_loaded.reset();
    m_error.clear();
    std::error_code ec;
    uintmax_t size = std::filesystem::file_size(path, ec);
    if (ec) {
        m_error = "cannot open " + path.string() + ": " + ec.message();
        return false;
    }
    if (size > kMaxFileSize) {
        m_error = path.string() + " is too large for a workbook";
        return false;
    }
    // Read, not mapped: another program may shorten the file while it is read, and a mapped
    // file that shrinks kills the process; a short read is only an error. Only the sectors in
    // use are read, each run straight into its stream.
    bool shortRead = false;
#ifdef _WIN32
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        m_error = "cannot open " + path.string();
        return false;
    }
    CompoundFile::ReadAt readAt = [&](uint64_t offset, uint8_t* dst, size_t n) {
        in.seekg(static_cast<std::streamoff>(offset));
        in.read(reinterpret_cast<char*>(dst), static_cast<std::streamsize>(n));
        if (in && static_cast<size_t>(in.gcount()) == n) return true;
        shortRead = true;
        in.clear();
        return false;
    };
#else
    // pread: no stream buffer between the file and the sectors (a buffered stream read 8 KiB
    // for each 512-byte sector of the allocation table, and copied every run once more).
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        m_error = "cannot open " + path.string();
        return false;
    }
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    CompoundFile::ReadAt readAt = [&](uint64_t offset, uint8_t* dst, size_t n) {
        while (n > 0) {
            const ssize_t got = ::pread(fd, dst, n, static_cast<off_t>(offset));
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) {
                shortRead = true;
                return false;
            }
            dst += got;
            offset += static_cast<uint64_t>(got);
            n -= static_cast<size_t>(got);
        }
        return true;
    };
#endif
    if (parse([&] { return CompoundFile::Parse(size, readAt); })) return true;
    if (shortRead) m_error = "cannot read " + path.string() + ": it changed while it was read";
    return false;
}

bool Workbook::LoadFromMemory(std::span<const uint8_t> bytes) {
    m_loaded.reset();
    m_error.clear();
    return parse([&] { return CompoundFile::Parse(bytes); });
}

bool Workbook::parse(const std::function<CompoundFile()>& container) {
    try {
        auto loaded = std::make_unique<Loaded>();
        loaded->container = container();
        loaded->workbookEntry = loaded->container.FindRootStream("Workbook");
        if (loaded->workbookEntry < 0) {
            bool biff5 = loaded->container.FindRootStream("Book") >= 0;
            throw FormatError(biff5 ? "Excel 5.0/95 workbook (BIFF5): only Excel 97-2003 (BIFF8) "
                                      "is supported"
                                    : "the compound file holds no Workbook stream");
        }
        loaded->book.Parse(loaded->container.TakeStreamData(loaded->workbookEntry));
        m_loaded = std::move(loaded);
        return true;
    } catch (const FormatError& e) {
        m_error = e.what();
    } catch (const std::bad_alloc&) {
        m_error = "not enough memory to load the workbook";
    }
    return false;
}

int Workbook::SheetCount() const {
    return m_loaded ? static_cast<int>(m_loaded->book.sheets().size()) : 0;
}

std::string Workbook::SheetName(int sheet) const {
    if (sheet < 0 || sheet >= SheetCount()) return {};
    return m_loaded->book.sheets()[sheet].name;
}

int Workbook::LastRow(int sheet) const {
    if (sheet < 0 || sheet >= SheetCount()) return -1;
    return m_loaded->book.LastRow(m_loaded->book.sheets()[sheet]);
}

std::string Workbook::CellText(int sheet, int row, int col) const {
    if (sheet < 0 || sheet >= SheetCount()) return {};
    const detail::Sheet& sh = m_loaded->book.sheets()[sheet];
    try {
        const detail::CellRef* cell = m_loaded->book.FindCell(sh, row, col);
        return cell ? m_loaded->book.CellText(sh, *cell) : std::string{};
    } catch (const FormatError&) {
        return kUnreadable;  // load checks every cell; a cell that still fails is not empty
    }
}

bool Workbook::IsCellEmpty(int sheet, int row, int col) const {
    if (sheet < 0 || sheet >= SheetCount()) return true;
    const detail::Sheet& sh = m_loaded->book.sheets()[sheet];
    try {
        const detail::CellRef* cell = m_loaded->book.FindCell(sh, row, col);
        return !cell || m_loaded->book.IsEmpty(sh, *cell);
    } catch (const FormatError&) {
        return false;
    }
}

std::vector<std::pair<int, int>> Workbook::CellPositions(int sheet) const {
    std::vector<std::pair<int, int>> out;
    if (sheet < 0 || sheet >= SheetCount()) return out;
    const detail::Sheet& sh = m_loaded->book.sheets()[sheet];
    try {
        m_loaded->book.LastRow(sh);  // builds the cell index again after an edit
    } catch (const FormatError&) {
        return out;
    }
    out.reserve(sh.cells.size());
    for (const detail::CellRef& c : sh.cells) out.emplace_back(c.row, c.col);
    return out;
}

bool Workbook::SetCellText(int sheet, int row, int col, std::string_view text) {
    if (!m_loaded) {
        m_error = "no workbook is loaded";
        return false;
    }
    try {
        m_loaded->book.SetCellText(sheet, row, col, text);
    } catch (const FormatError& e) {
        m_error = e.what();
        return false;
    }
    return true;
}

std::vector<uint8_t> Workbook::SaveToMemory() const {
    if (!m_loaded) return {};
    // The Workbook stream is written straight into the new file's bytes (one 7.5 MB buffer
    // for a 65,535-row pool, not two).
    const detail::Book& book = m_loaded->book;
    return m_loaded->container.Serialize(m_loaded->workbookEntry, book.SerializedSize(),
                                         [&](uint8_t* dst) { book.SerializeInto(dst); });
}

bool Workbook::Save(const std::filesystem::path& path) {
    if (!m_loaded) {
        m_error = "no workbook is loaded";
        return false;
    }
    std::vector<uint8_t> bytes;
    try {
        bytes = SaveToMemory();
    } catch (const std::bad_alloc&) {
        m_error = "not enough memory to save the workbook";
        return false;
    }
    // Through a symbolic link the real file is replaced: replacing the link by a plain file
    // would leave every other name of the workbook unchanged.
    return ReplaceFileAtomically(ResolveWorkbookPath(path), bytes, m_error);
}

}  // namespace vexlor::xls
