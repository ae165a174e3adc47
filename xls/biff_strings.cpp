#include "xls/biff_strings.h"

#include <algorithm>
#include <cstdint>

#include "text/text_convert.h"
#include "xls/byte_io.h"
#include "xls/prefault.h"

namespace vexlor::xls {

namespace {

void appendLatin1(std::string& out, const uint8_t* p, size_t n) {
    if (std::all_of(p, p + n, [](uint8_t c) { return c < 0x80; })) {
        out.append(reinterpret_cast<const char*>(p), n);  // ASCII: UTF-8 as it is
        return;
    }
    for (size_t i = 0; i < n; ++i) {
        uint8_t c = p[i];
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back(static_cast<char>(0xC0 | (c >> 6)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
}

void appendUtf16(std::u16string& out, const uint8_t* p, size_t n) {
    for (size_t i = 0; i < n; ++i) out.push_back(static_cast<char16_t>(Le16(p + 2 * i)));
}

// Reads across segment boundaries; character data gets a fresh flag byte at each boundary.
class SegmentReader {
  public:
    explicit SegmentReader(std::span<const std::span<const uint8_t>> segs, size_t seg = 0,
                           size_t pos = 0)
        : m_segs(segs), m_seg(seg), m_pos(pos) {}

    bool atEnd() {
        skipEmpty();
        return m_seg >= m_segs.size();
    }
    size_t segment() const { return m_seg; }
    size_t position() const { return m_pos; }

    // Copies n raw bytes (headers, formatting runs) regardless of boundaries.
    bool bytes(uint8_t* dst, size_t n) {
        while (n > 0) {
            if (atEnd()) return false;
            size_t k = std::min(n, m_segs[m_seg].size() - m_pos);
            if (dst) {
                std::copy_n(m_segs[m_seg].data() + m_pos, k, dst);
                dst += k;
            }
            m_pos += k;
            n -= k;
        }
        return true;
    }

    bool skip(size_t n) { return bytes(nullptr, n); }

    // Steps over a whole string (as readString below does) when it lies in the current
    // segment, as nearly all do; false, with nothing read, otherwise.
    bool skipStringWithin(uint16_t& units) {
        if (m_seg >= m_segs.size()) return false;
        const std::span<const uint8_t> seg = m_segs[m_seg];
        size_t at = m_pos;
        if (seg.size() - at < 3) return false;
        const uint16_t cch = Le16(seg.data() + at);
        const uint8_t flags = seg[at + 2];
        at += 3;
        size_t runs = 0, ext = 0;
        if (flags & 0x08) {
            if (seg.size() - at < 2) return false;
            runs = Le16(seg.data() + at);
            at += 2;
        }
        if (flags & 0x04) {
            if (seg.size() - at < 4) return false;
            ext = Le32(seg.data() + at);
            at += 4;
        }
        const size_t rest = size_t{cch} * ((flags & 1) ? 2 : 1) + runs * 4 + ext;
        if (seg.size() - at < rest) return false;
        m_pos = at + rest;
        units = cch;
        return true;
    }

    // Steps over the characters as chars() reads them.
    bool skipChars(size_t cch, bool high) {
        return walkChars(cch, high, [](const uint8_t*, size_t, bool) {});
    }

    // Appends the characters to `out` as UTF-8.
    bool chars(size_t cch, bool high, std::string& out) {
        // Most strings lie whole in one segment in 8-bit characters: straight into `out`.
        if (!high && m_seg < m_segs.size() && m_segs[m_seg].size() - m_pos >= cch) {
            appendLatin1(out, m_segs[m_seg].data() + m_pos, cch);
            m_pos += cch;
            return true;
        }
        std::u16string wide;
        bool anyHigh = false;
        std::string narrow;
        const bool ok = walkChars(cch, high, [&](const uint8_t* p, size_t k, bool runHigh) {
            if (runHigh) {
                if (!anyHigh) {
                    anyHigh = true;
                    wide = AnsiToWide(narrow);
                }
                appendUtf16(wide, p, k);
            } else if (anyHigh) {
                for (size_t i = 0; i < k; ++i) wide.push_back(p[i]);
            } else {
                appendLatin1(narrow, p, k);
            }
        });
        if (!ok) return false;
        out.append(anyHigh ? WideToAnsi(wide) : narrow);
        return true;
    }

  private:
    // Hands `take` the characters run by run (a run ends where its segment does: the next
    // segment starts with its own flag byte, which says whether its characters are 16-bit).
    template <class Take>
    bool walkChars(size_t cch, bool high, Take&& take) {
        while (cch > 0) {
            if (m_seg >= m_segs.size()) return false;
            if (m_pos >= m_segs[m_seg].size()) {
                ++m_seg;
                m_pos = 0;
                if (m_seg >= m_segs.size() || m_segs[m_seg].empty()) return false;
                high = (m_segs[m_seg][0] & 1) != 0;
                m_pos = 1;
                continue;
            }
            const size_t unit = high ? 2 : 1;
            const size_t k = std::min(cch, (m_segs[m_seg].size() - m_pos) / unit);
            if (k == 0) return false;
            take(m_segs[m_seg].data() + m_pos, k, high);
            m_pos += k * unit;
            cch -= k;
        }
        return true;
    }

    void skipEmpty() {
        while (m_seg < m_segs.size() && m_pos >= m_segs[m_seg].size()) {
            ++m_seg;
            m_pos = 0;
        }
    }

    std::span<const std::span<const uint8_t>> m_segs;
    size_t m_seg = 0;
    size_t m_pos = 0;
};

}  // namespace

std::string DecodeChars(const uint8_t* p, size_t avail, size_t cch, bool highByte) {
    size_t need = highByte ? cch * 2 : cch;
    if (need > avail) throw FormatError("string runs past the end of its record");
    std::string out;
    if (!highByte) {
        out.reserve(cch);
        appendLatin1(out, p, cch);
        return out;
    }
    std::u16string wide;
    wide.reserve(cch);
    appendUtf16(wide, p, cch);
    return WideToAnsi(wide);
}

std::string DecodeUnicodeString(const uint8_t* p, size_t avail, int lenBytes) {
    size_t head = static_cast<size_t>(lenBytes) + 1;
    if (avail < head) throw FormatError("string header runs past the end of its record");
    size_t cch = lenBytes == 2 ? Le16(p) : p[0];
    uint8_t flags = p[lenBytes];
    size_t skip = 0;
    if (flags & 0x08) skip += 2;  // rich text: run count
    if (flags & 0x04) skip += 4;  // phonetic block size
    if (avail < head + skip) throw FormatError("string header runs past the end of its record");
    return DecodeChars(p + head + skip, avail - head - skip, cch, (flags & 1) != 0);
}

std::vector<uint8_t> EncodeUnicodeString(std::string_view utf8) {
    std::u16string wide = AnsiToWide(utf8);
    bool high = std::any_of(wide.begin(), wide.end(), [](char16_t c) { return c > 0xFF; });
    std::vector<uint8_t> out;
    out.reserve(3 + wide.size() * (high ? 2 : 1));
    Append16(out, static_cast<uint32_t>(wide.size()));
    out.push_back(high ? 1 : 0);
    for (char16_t c : wide) {
        if (high)
            Append16(out, c);
        else
            out.push_back(static_cast<uint8_t>(c));
    }
    return out;
}

namespace {
// One string of the table from where `rd` stands: its characters into `out` (skipped when
// null); false when the data ends inside it.
bool readString(SegmentReader& rd, std::string* out, uint16_t* units) {
    if (!out && units && rd.skipStringWithin(*units)) return true;
    uint8_t head[3] = {};
    uint8_t buf[4] = {};
    uint16_t runs = 0;
    uint32_t ext = 0;
    if (!rd.bytes(head, 3)) return false;
    const uint8_t flags = head[2];
    if (flags & 0x08) {
        if (!rd.bytes(buf, 2)) return false;
        runs = Le16(buf);
    }
    if (flags & 0x04) {
        if (!rd.bytes(buf, 4)) return false;
        ext = Le32(buf);
    }
    const uint16_t cch = Le16(head);
    if (units) *units = cch;
    const bool high = (flags & 1) != 0;
    if (!(out ? rd.chars(cch, high, *out) : rd.skipChars(cch, high))) return false;
    return rd.skip(size_t{runs} * 4) && rd.skip(ext);
}
}  // namespace

std::string SharedStrings::text(size_t i) const {
    if (i >= m_at.size()) return i - m_at.size() < m_added.size() ? m_added[i - m_at.size()] : "";
    // The segment the string starts in, and where in it.
    const size_t seg =
        size_t(std::upper_bound(m_segmentStart.begin(), m_segmentStart.end(), m_at[i]) -
               m_segmentStart.begin()) -
        1;
    SegmentReader rd(m_segments, seg, size_t(m_at[i] - m_segmentStart[seg]));
    std::string out;
    out.reserve(m_units[i]);
    // Read whole at the load: it reads whole again.
    if (!readString(rd, &out, nullptr)) return {};
    return out;
}

size_t SharedStrings::units(size_t i) const {
    if (i < m_at.size()) return m_units[i];
    return i - m_at.size() < m_added.size() ? AnsiToWide(m_added[i - m_at.size()]).size() : 0;
}

SharedStrings ParseSharedStrings(std::span<const std::span<const uint8_t>> segments) {
    SharedStrings out;
    if (segments.empty() || segments[0].size() < 8) return out;
    uint32_t unique = Le32(segments[0].data() + 4);
    out.m_segments.assign(segments.begin(), segments.end());
    out.m_segments[0] = out.m_segments[0].subspan(8);
    uint64_t total = 0;
    for (auto seg : out.m_segments) {
        out.m_segmentStart.push_back(static_cast<uint32_t>(total));
        total += seg.size();
    }
    // Positions are counted in 32 bits: a table beyond 4 GiB is read as far as that goes
    // (the Workbook stream itself stays below 2 GiB).
    if (total > UINT32_MAX) return out;
    // A string takes at least 3 bytes, which bounds what a lying count can make us reserve.
    const size_t most = std::min<size_t>(unique, static_cast<size_t>(total / 3));
    ReserveFaultedIn(out.m_at, most);
    ReserveFaultedIn(out.m_units, most);
    SegmentReader rd(out.m_segments);
    bool whole = true;  // every string read to its last byte
    for (uint32_t i = 0; i < unique && !rd.atEnd(); ++i) {
        const uint32_t at = out.m_segmentStart[rd.segment()] + static_cast<uint32_t>(rd.position());
        uint16_t units = 0;
        if (!readString(rd, nullptr, &units)) {
            whole = false;
            break;
        }
        out.m_at.push_back(at);
        out.m_units.push_back(units);
    }
    // A new string goes after the last byte, so it must be the next string a reader meets.
    out.complete = whole && out.m_at.size() == unique && rd.atEnd();
    return out;
}

}  // namespace vexlor::xls
