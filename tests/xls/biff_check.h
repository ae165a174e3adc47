/*
 * Splits a BIFF8 Workbook stream into records (two-byte type, two-byte size, then the body) and
 * checks every stored offset against that list. It returns the first problem as text. An offset
 * counts as wrong unless it lands exactly on the start of a record header. BOUNDSHEET offsets also
 * mark where each sheet begins, which limits the DBCELL check to one sheet. EXTSST buckets are
 * compared with string starts found by walking the SST and the CONTINUE records after it.
 */
#pragma once
// Independent check of the stored positions in a saved Workbook stream: every BOUNDSHEET
// points at a BOF, every INDEX entry at a DBCELL, every DBCELL back at its first ROW and at the
// first cell of each row, and every EXTSST entry at the start of its string.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace vexlor::xls::testing {

// Little-endian reads. Callers must keep p+1 (and p+3 for U32) inside s.
inline uint16_t U16(const std::vector<uint8_t>& s, size_t p) {
    return s[p] | (s[p + 1] << 8);
}
inline uint32_t U32(const std::vector<uint8_t>& s, size_t p) {
    return U16(s, p) | (static_cast<uint32_t>(U16(s, p + 2)) << 16);
}

// Empty when consistent, else what is wrong. DBCELLs are checked in sheet `edited` only: some
// writers store offsets of their own there, and sheets that were not edited keep them.
inline std::string CheckPositions(const std::vector<uint8_t>& s, int edited = 0) {
    struct Rec {
        size_t pos;
        uint16_t type, size;
    };
    std::vector<Rec> recs;
    for (size_t p = 0; p + 4 <= s.size();) {
        Rec r{p, U16(s, p), U16(s, p + 2)};
        if (r.type == 0 && r.size == 0) break;  // padding after the last EOF
        recs.push_back(r);
        p += 4 + r.size;
    }
    // A linear search over all records. It returns null unless pos is exactly the start of a
    // record header.
    auto at = [&](size_t pos) -> const Rec* {
        for (const Rec& r : recs)
            if (r.pos == pos) return &r;
        return nullptr;
    };
    // Cell record types. For each of them the first two body bytes are read as the row number and
    // compared with the row's ROW record.
    auto isCell = [](uint16_t t) {
        return t == 0x0201 || t == 0x0203 || t == 0x0204 || t == 0x0205 || t == 0x0006 ||
               t == 0x027E || t == 0x00BD || t == 0x00BE || t == 0x00FD || t == 0x00D6;
    };
    std::vector<size_t> sheets;
    for (const Rec& r : recs)
        if (r.type == 0x0085) sheets.push_back(U32(s, r.pos + 4));
    // The BOF offset of sheet `edited`. When `edited` has no BOUNDSHEET, the range starts at the
    // stream end, so no DBCELL falls inside it. Example: sheets at 2000 and 5000 with edited 0
    // give the range [2000, 5000).
    size_t sheetStart = edited < static_cast<int>(sheets.size()) ? sheets[edited] : s.size();
    size_t sheetEnd = s.size();
    // The end of the range is the nearest sheet start after sheetStart, or the stream end if there
    // is none.
    for (size_t p : sheets)
        if (p > sheetStart && p < sheetEnd) sheetEnd = p;
    for (size_t i = 0; i < recs.size(); ++i) {
        const Rec& r = recs[i];
        size_t d = r.pos + 4;
        if (r.type == 0x0085) {
            const Rec* b = at(U32(s, d));
            if (!b || b->type != 0x0809) return "BOUNDSHEET does not point at a BOF";
        } else if (r.type == 0x020B) {
            // The INDEX body has 16 bytes of fixed fields, then one four-byte DBCELL offset per
            // entry.
            for (size_t k = 16; k + 4 <= r.size; k += 4) {
                const Rec* b = at(U32(s, d + k));
                if (!b || b->type != 0x00D7) return "INDEX entry does not point at a DBCELL";
            }
        } else if (r.type == 0x00D7 && U32(s, d) != 0 && r.pos >= sheetStart && r.pos < sheetEnd) {
            // The DBCELL's first field is the distance back from the DBCELL to the first ROW of
            // its block. A zero value is skipped above.
            const Rec* row = at(r.pos - U32(s, d));
            if (!row || row->type != 0x0208) return "DBCELL does not point back at a ROW";
            // A ROW record is 20 bytes with its header, so the first cell offset is measured from
            // the record right after the first ROW.
            size_t ref = row->pos + 20;
            size_t rowIndex = 0;
            // Each two-byte entry is that row's first cell, measured from the previous row's first
            // cell. Example: a first ROW at 1000 gives the reference 1020, and entries 60 and 40
            // put cells at 1080 and 1120.
            for (size_t k = 4; k + 2 <= r.size; k += 2, ++rowIndex) {
                size_t cell = ref + U16(s, d + k);
                const Rec* c = at(cell);
                // The ROW records are expected back to back, so row i's header sits 20*i bytes
                // after the first one. A missing ROW record there means the DBCELL lists more rows
                // than exist.
                const Rec* rowRec = at(row->pos + 20 * rowIndex);
                if (!c || !rowRec || rowRec->type != 0x0208) return "DBCELL row count is off";
                if (isCell(c->type) && U16(s, c->pos + 4) != U16(s, rowRec->pos + 4))
                    return "DBCELL offset points at a cell of another row";
                ref = cell;
            }
        } else if (r.type == 0x00FF) {
            // Walk the SST to learn where each string starts.
            std::vector<size_t> starts;
            for (size_t j = 0; j < recs.size(); ++j) {
                if (recs[j].type != 0x00FC) continue;
                // The SST body starts 12 bytes in, past the header and two four-byte counts. Each
                // CONTINUE record that follows adds one segment of body bytes.
                std::vector<std::pair<size_t, size_t>> segs{
                    {recs[j].pos + 12, recs[j].pos + 4 + recs[j].size}};
                for (size_t k = j + 1; k < recs.size() && recs[k].type == 0x003C; ++k)
                    segs.push_back({recs[k].pos + 4, recs[k].pos + 4 + recs[k].size});
                size_t seg = 0, p = segs[0].first;
                // Moves p to the next segment's start once it runs past the current segment. seg
                // == segs.size() means the strings ran out before the count did.
                auto fix = [&] {
                    while (seg < segs.size() && p >= segs[seg].second)
                        if (++seg < segs.size()) p = segs[seg].first;
                };
                uint32_t n = U32(s, recs[j].pos + 8);
                for (uint32_t str = 0; str < n; ++str) {
                    fix();
                    if (seg >= segs.size()) break;
                    starts.push_back(p);
                    size_t cch = U16(s, p);
                    // Flag bits: 1 means two-byte characters, 4 means a four-byte extended-data
                    // length follows, 8 means a two-byte rich-text run count follows.
                    uint8_t fl = s[p + 2];
                    p += 3;
                    size_t runs = 0, ext = 0;
                    if (fl & 8) runs = U16(s, p), p += 2;
                    if (fl & 4) ext = U32(s, p), p += 4;
                    bool high = fl & 1;
                    while (cch > 0) {
                        // Characters can break at a segment end. The next CONTINUE then starts
                        // with a new flags byte, which may switch the character width.
                        if (p >= segs[seg].second) {
                            ++seg;
                            p = segs[seg].first;
                            high = s[p++] & 1;
                        }
                        size_t k = std::min(cch, (segs[seg].second - p) / (high ? 2 : 1));
                        p += k * (high ? 2 : 1);
                        cch -= k;
                    }
                    // Run and extended bytes skip over segment ends with no flags byte. Each run
                    // takes four bytes.
                    for (size_t skip = runs * 4 + ext; skip > 0;) {
                        fix();
                        size_t k = std::min(skip, segs[seg].second - p);
                        p += k;
                        skip -= k;
                    }
                }
                // Only the first SST is walked.
                break;
            }
            // Strings per bucket: entry b must point at string b*per. Entries are eight bytes, the
            // first four being the stream position. Example: per 8 means entry 2 must point at the
            // start of string 16.
            uint16_t per = U16(s, d);
            for (size_t k = 2, b = 0; k + 8 <= r.size; k += 8, ++b) {
                if (b * per >= starts.size() || U32(s, d + k) != starts[b * per])
                    return "EXTSST entry " + std::to_string(b) + " does not point at its string";
            }
        }
    }
    return {};
}

}  // namespace vexlor::xls::testing
