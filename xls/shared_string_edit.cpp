// Adding to the shared string table: a new string goes at its end, split over CONTINUE
// records the way readers expect (a flag byte starts each continued piece of characters), and
// the EXTSST lookup table gains an entry when the string starts a new bucket.
#include <deque>

#include "text/text_convert.h"
#include "xls/biff_strings.h"
#include "xls/book.h"
#include "xls/byte_io.h"

namespace vexlor::xls::detail {

namespace {
size_t sstRecord(const Substream& g) {
    for (size_t k = 0; k < g.records.size(); ++k)
        if (g.records[k].type == rt::kSst) return k;
    throw FormatError("the workbook has no shared string table");
}
}  // namespace

void Book::changeSstTotal(int delta) {
    Substream& g = m_subs[0];
    Record& r = g.records[sstRecord(g)];
    if (r.size < 8) return;
    auto& d = ownedData(r);
    int64_t total = int64_t{Le32(d.data())} + delta;
    Put32(d.data(), static_cast<uint32_t>(std::max<int64_t>(total, 0)));
}

std::optional<uint32_t> Book::sharedStringIndex(std::string_view text) {
    if (!m_hasSst) return std::nullopt;
    // Only strings of as many characters are made and compared (most of a pool's are not).
    const size_t units = AnsiToWide(text).size();
    for (size_t i = 0; i < m_sst.size(); ++i)
        if (m_sst.units(i) == units && m_sst.text(i) == text) return static_cast<uint32_t>(i);
    if (!m_sst.complete) return std::nullopt;
    appendSharedString(text);
    return static_cast<uint32_t>(m_sst.size() - 1);
}

void Book::appendSharedString(std::string_view text) {
    Substream& g = m_subs[0];
    size_t first = sstRecord(g);
    if (g.records[first].size < 8) throw FormatError("the shared string table is too short");
    size_t last = first;
    while (last + 1 < g.records.size() && g.records[last + 1].type == rt::kContinue) ++last;
    uint32_t lastPos = 0;  // globals start the stream, so positions are sums of sizes
    for (size_t k = 0; k < last; ++k) lastPos += 4 + uint32_t{g.records[k].size};

    std::vector<uint8_t> enc = EncodeUnicodeString(text);
    bool high = (enc[2] & 1) != 0;
    size_t unit = high ? 2 : 1;
    size_t cch = (enc.size() - 3) / unit;

    std::vector<uint8_t> tail = ownedData(g.records[last]);
    std::deque<std::vector<uint8_t>> extra;
    std::vector<uint8_t>* cur = &tail;
    uint32_t strPos = lastPos + 4 + static_cast<uint32_t>(tail.size());
    uint32_t strOffset = 4 + static_cast<uint32_t>(tail.size());
    if (kMaxRecordData - tail.size() < 3 + unit) {
        cur = &extra.emplace_back();
        strPos += 4;
        strOffset = 4;
    }
    cur->insert(cur->end(), enc.begin(), enc.begin() + 3);
    for (size_t i = 0;;) {
        size_t k = std::min(cch - i, (kMaxRecordData - cur->size()) / unit);
        cur->insert(cur->end(), enc.begin() + static_cast<std::ptrdiff_t>(3 + i * unit),
                    enc.begin() + static_cast<std::ptrdiff_t>(3 + (i + k) * unit));
        i += k;
        if (i == cch) break;
        cur = &extra.emplace_back();
        cur->push_back(high ? 1 : 0);
    }
    g.records[last] = makeRecord(g.records[last].type, std::move(tail));
    for (size_t i = 0; i < extra.size(); ++i)
        g.records.insert(g.records.begin() + static_cast<std::ptrdiff_t>(last + 1 + i),
                         makeRecord(rt::kContinue, std::move(extra[i])));

    auto& head = ownedData(g.records[first]);
    Put32(head.data() + 4, Le32(head.data() + 4) + 1);
    uint32_t index = static_cast<uint32_t>(m_sst.size());
    m_sst.push_back(text);

    for (Record& r : g.records) {
        if (r.type != rt::kExtSst || r.size < 2) continue;
        uint16_t perBucket = Le16(data(r));
        size_t buckets = (r.size - 2u) / 8;
        if (perBucket == 0 || index % perBucket != 0 || buckets != index / perBucket ||
            r.size + 8u > kMaxRecordData)
            break;
        std::vector<uint8_t> d = ownedData(r);
        Append32(d, strPos);
        Append16(d, strOffset);
        Append16(d, 0);
        r = makeRecord(rt::kExtSst, std::move(d));
        break;
    }
}

}  // namespace vexlor::xls::detail
