#include "xls/biff_strings.h"

#include <algorithm>

#include "text/text_convert.h"
#include "xls/byte_io.h"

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
    explicit SegmentReader(std::span<const std::span<const uint8_t>> segs) : m_segs(segs) {}

    bool atEnd() {
        skipEmpty();
        return m_seg >= m_segs.size();
    }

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

    bool chars(size_t cch, bool high, std::string& out) {
        std::u16string wide;
        bool anyHigh = false;
        std::string narrow;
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
            size_t unit = high ? 2 : 1;
            size_t k = std::min(cch, (m_segs[m_seg].size() - m_pos) / unit);
            if (k == 0) return false;
            const uint8_t* p = m_segs[m_seg].data() + m_pos;
            if (high) {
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
            m_pos += k * unit;
            cch -= k;
        }
        out = anyHigh ? WideToAnsi(wide) : std::move(narrow);
        return true;
    }

  private:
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

SharedStrings ParseSharedStrings(std::span<const std::span<const uint8_t>> segments) {
    SharedStrings out;
    if (segments.empty() || segments[0].size() < 8) return out;
    uint32_t unique = Le32(segments[0].data() + 4);
    size_t total = 0;
    for (auto s : segments) total += s.size();
    // A string takes at least 3 bytes, which bounds what a lying count can make us reserve.
    out.reserve(std::min<size_t>(unique, total / 3), total);
    std::vector<std::span<const uint8_t>> segs(segments.begin(), segments.end());
    segs[0] = segs[0].subspan(8);
    SegmentReader rd(segs);
    bool whole = true;  // every string read to its last byte
    for (uint32_t i = 0; i < unique && whole && !rd.atEnd(); ++i) {
        uint8_t head[3] = {};
        uint8_t buf[4] = {};
        uint16_t runs = 0;
        uint32_t ext = 0;
        std::string text;
        whole = rd.bytes(head, 3);
        uint8_t flags = head[2];
        if (whole && (flags & 0x08)) {
            whole = rd.bytes(buf, 2);
            runs = Le16(buf);
        }
        if (whole && (flags & 0x04)) {
            whole = rd.bytes(buf, 4);
            ext = Le32(buf);
        }
        whole = whole && rd.chars(Le16(head), (flags & 1) != 0, text);
        if (!whole) break;
        out.push_back(text);
        whole = rd.skip(size_t{runs} * 4) && rd.skip(ext);
    }
    // A new string goes after the last byte, so it must be the next string a reader meets.
    out.complete = whole && out.size() == unique && rd.atEnd();
    return out;
}

}  // namespace vexlor::xls
