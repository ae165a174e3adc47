#!/usr/bin/python3
"""Write an identity-pool workbook (.xls, BIFF8) like the big-*.xls pools, without any
spreadsheet library: 65,535 identity rows below a header, rows 1..USED marked "已使用".

Usage: make_pool.py OUT.xls [--rows N] [--used N]

Layout as the pool expects it: column A running number (RK), B mark, C UID, D MAC (shared
strings). The cell table comes in blocks of 32 rows with DBCELL records and an INDEX, as
Excel writes it, so readers and writers meet those records too.
"""
import argparse
import hashlib
import struct

LETTERS = "ABCDEFGHJKLMNPQRSTUVWXYZ"
MARK = "已使用"


def letters(seed, n):
    h = hashlib.md5(seed.encode()).digest()
    return "".join(LETTERS[b % len(LETTERS)] for b in h[:n])


def uid(r):
    return "QK%s-%06d-%s" % (letters("p%d" % r, 2), 1000 + r, letters("s%d" % r, 4))


def mac(r):
    return "00:1A:2B:%02X:%02X:%02X" % ((r >> 16) & 255, (r >> 8) & 255, r & 255)


def rec(t, body=b""):
    return struct.pack("<HH", t, len(body)) + body


def ustr(s, lenfmt="<H"):
    try:
        return struct.pack(lenfmt, len(s)) + b"\x00" + s.encode("latin-1")
    except UnicodeEncodeError:
        return struct.pack(lenfmt, len(s)) + b"\x01" + s.encode("utf-16-le")


def sst_records(strings, total):
    """SST + CONTINUE records; a string never starts in a piece too small for its header."""
    out, cur = [], bytearray(struct.pack("<II", total, len(strings)))
    for s in strings:
        enc = ustr(s)
        high = enc[2] == 1
        if 8224 - len(cur) < 3 + (2 if high else 1):
            out.append(bytes(cur))
            cur = bytearray()
        cur += enc[:3]
        chars = enc[3:]
        while chars:
            room = (8224 - len(cur)) // (2 if high else 1) * (2 if high else 1)
            cur += chars[:room]
            chars = chars[room:]
            if chars:
                out.append(bytes(cur))
                cur = bytearray(b"\x01" if high else b"\x00")
    out.append(bytes(cur))
    return rec(0x00FC, out[0]) + b"".join(rec(0x003C, c) for c in out[1:])


def workbook_stream(rows, used):
    strings, index = [], {}

    def sidx(s):
        if s not in index:
            index[s] = len(strings)
            strings.append(s)
        return index[s]

    cells = {0: [(1, sidx("No")), (1, sidx("Used")), (1, sidx("UID")), (1, sidx("MAC"))]}
    refs = 4
    for r in range(1, rows + 1):
        row = [(0, r)]
        row.append((1, sidx(MARK)) if r <= used else None)
        row += [(1, sidx(uid(r))), (1, sidx(mac(r)))]
        refs += 3 if r <= used else 2
        cells[r] = row

    def cell(r, c, v):
        kind, val = v
        if kind == 0:
            return rec(0x027E, struct.pack("<HHHI", r, c, 15, (val << 2) | 2))
        return rec(0x00FD, struct.pack("<HHHI", r, c, 15, val))

    # sheet substream without its INDEX (added once the DBCELL positions are known)
    blocks = []
    for first in range(0, rows + 1, 32):
        rs = list(range(first, min(first + 32, rows + 1)))
        row_recs = b"".join(rec(0x0208, struct.pack("<HHHHHHI", r, 0, 4, 0xFF, 0, 0, 0x100))
                            for r in rs)
        cell_recs, offsets, pos = [], [], len(row_recs)
        prev = 20
        for r in rs:
            offsets.append(pos - prev)
            prev = pos
            data = b"".join(cell(r, c, v) for c, v in enumerate(cells[r]) if v)
            cell_recs.append(data)
            pos += len(data)
        body = row_recs + b"".join(cell_recs)
        dbcell = rec(0x00D7, struct.pack("<I", len(body)) +
                     b"".join(struct.pack("<H", o) for o in offsets))
        blocks.append((body, dbcell))

    xf_style = struct.pack("<HHHBBBBIIH", 0, 0, 0xFFF5, 0x20, 0, 0, 0, 0, 0, 0x20C0)
    xf_cell = struct.pack("<HHHBBBBIIH", 0, 0, 0x0001, 0x20, 0, 0, 0, 0, 0, 0x20C0)
    font = struct.pack("<HHHHHBBBB", 200, 0, 0x7FFF, 400, 0, 0, 0, 0, 0) + ustr("Arial", "<B")
    globals_head = (rec(0x0809, struct.pack("<HHHHII", 0x0600, 5, 0x0DBB, 0x07CC, 0, 6)) +
                    rec(0x0042, struct.pack("<H", 1200)) +
                    rec(0x003D, struct.pack("<HHHHHHHHH", 0, 0, 0x4000, 0x2000, 0x38, 0, 0, 1, 0x258)) +
                    rec(0x0022, struct.pack("<H", 0)) +
                    b"".join(rec(0x0031, font) for _ in range(4)) +
                    b"".join(rec(0x00E0, xf_style) for _ in range(15)) + rec(0x00E0, xf_cell))
    sst = sst_records(strings, refs)
    name = ustr("Sheet1", "<B")
    globals_len = len(globals_head) + 4 + 6 + len(name) + len(sst) + 4
    dims = rec(0x0200, struct.pack("<IIHHH", 0, rows + 1, 0, 4, 0))
    index_len = 4 + 16 + 4 * len(blocks)
    sheet_start = globals_len
    pos = sheet_start + 20 + index_len + len(dims)
    dbcell_pos = []
    for body, dbcell in blocks:
        pos += len(body)
        dbcell_pos.append(pos)
        pos += len(dbcell)
    index = rec(0x020B, struct.pack("<IIII", 0, 0, rows + 1, 0) +
                b"".join(struct.pack("<I", p) for p in dbcell_pos))
    sheet = (rec(0x0809, struct.pack("<HHHHII", 0x0600, 0x10, 0x0DBB, 0x07CC, 0, 6)) + index + dims +
             b"".join(b + d for b, d in blocks) +
             rec(0x023E, struct.pack("<HHHHHHHHI", 0x06B6, 0, 0, 0x40, 0, 0, 0, 0, 0)) + rec(0x000A))
    bound = rec(0x0085, struct.pack("<IBB", sheet_start, 0, 0) + name)
    out = globals_head + bound + sst + rec(0x000A)
    assert len(out) == globals_len
    return out + sheet


def compound_file(stream):
    """Version 3 compound file holding one regular stream named Workbook."""
    sec = 512
    n_data = (len(stream) + sec - 1) // sec
    n_dir = 1
    n_fat = n_difat = 0
    while True:
        total = n_data + n_dir + n_fat + n_difat
        f = (total + 127) // 128
        d = 0 if f <= 109 else (f - 109 + 126) // 127
        if (f, d) == (n_fat, n_difat):
            break
        n_fat, n_difat = f, d
    fat = list(range(1, n_data)) + [0xFFFFFFFE]          # Workbook chain
    dir_start = len(fat)
    fat.append(0xFFFFFFFE)                               # directory
    fat_start = len(fat)
    fat += [0xFFFFFFFD] * n_fat
    difat_start = len(fat)
    fat += [0xFFFFFFFC] * n_difat
    fat += [0xFFFFFFFF] * (n_fat * 128 - len(fat))
    fat_secs = list(range(fat_start, fat_start + n_fat))

    def entry(name, typ, child, start, size):
        n = name.encode("utf-16-le") + b"\x00\x00"
        return (n.ljust(64, b"\x00") + struct.pack("<HBB", len(n), typ, 1) +
                struct.pack("<III", 0xFFFFFFFF, 0xFFFFFFFF, child) + b"\x00" * 36 +
                struct.pack("<IQ", start, size))
    empty = (b"\x00" * 64 + struct.pack("<HBB", 0, 0, 0) +
             struct.pack("<III", 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF) + b"\x00" * 48)
    directory = (entry("Root Entry", 5, 1, 0xFFFFFFFE, 0) +
                 entry("Workbook", 2, 0xFFFFFFFF, 0, len(stream)) + empty * 2)
    header = (bytes.fromhex("D0CF11E0A1B11AE1") + b"\x00" * 16 +
              struct.pack("<HHHHH", 0x3E, 3, 0xFFFE, 9, 6) + b"\x00" * 6 +
              struct.pack("<IIIIIIIII", 0, n_fat, dir_start, 0, 4096, 0xFFFFFFFE, 0,
                          difat_start if n_difat else 0xFFFFFFFE, n_difat))
    header += b"".join(struct.pack("<I", s) for s in fat_secs[:109])
    header += b"\xFF\xFF\xFF\xFF" * (109 - min(109, n_fat))
    body = stream.ljust(n_data * sec, b"\x00") + directory
    body += b"".join(struct.pack("<I", v) for v in fat)
    rest = fat_secs[109:]
    for k in range(n_difat):
        part = rest[k * 127:(k + 1) * 127]
        nxt = difat_start + k + 1 if k + 1 < n_difat else 0xFFFFFFFE
        body += (b"".join(struct.pack("<I", s) for s in part) +
                 b"\xFF\xFF\xFF\xFF" * (127 - len(part)) + struct.pack("<I", nxt))
    return header + body


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("out")
    ap.add_argument("--rows", type=int, default=65535)
    ap.add_argument("--used", type=int, default=60000)
    a = ap.parse_args()
    with open(a.out, "wb") as f:
        f.write(compound_file(workbook_stream(a.rows, a.used)))


if __name__ == "__main__":
    main()
