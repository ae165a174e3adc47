#!/usr/bin/python3
"""Writes win/vexlor.ico: the program's icon (a camera, as the Qt window draws it) at 16, 32
and 48 pixels, 32-bit with alpha. Run it again after changing the drawing."""
import struct
import sys

BLUE = (0x2B, 0x5F, 0x9E)


def inside(x, y):
    """The colour at (x, y) of the unit square, or None where the icon is transparent."""
    cx, cy = x - 0.37, y - 0.5
    if cx * cx + cy * cy <= 0.13 * 0.13:
        return (255, 255, 255)
    # The body: a rounded rectangle.
    left, top, right, bottom, r = 0.06, 0.25, 0.68, 0.75, 0.08
    if left <= x <= right and top <= y <= bottom:
        dx = max(left + r - x, 0, x - (right - r))
        dy = max(top + r - y, 0, y - (bottom - r))
        if dx * dx + dy * dy <= r * r:
            return BLUE
    # The lens: a trapezoid widening to the right.
    if 0.68 <= x <= 0.94:
        t = (x - 0.68) / 0.26
        half = 0.08 + t * 0.14
        if abs(y - 0.5) <= half:
            return BLUE
    return None


def image(size, samples=4):
    rows = []
    for py in range(size):
        row = b""
        for px in range(size):
            acc = [0, 0, 0, 0]
            for sy in range(samples):
                for sx in range(samples):
                    c = inside((px + (sx + 0.5) / samples) / size, (py + (sy + 0.5) / samples) / size)
                    if c:
                        acc[0] += c[0]
                        acc[1] += c[1]
                        acc[2] += c[2]
                        acc[3] += 1
            n = acc[3]
            if n:
                r, g, b = (v // n for v in acc[:3])
                a = 255 * n // (samples * samples)
            else:
                r = g = b = a = 0
            row += bytes((b, g, r, a))
        rows.append(row)
    pixels = b"".join(reversed(rows))  # bottom-up
    mask_row = ((size + 31) // 32) * 4
    mask = bytes(mask_row * size)
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, len(pixels) + len(mask), 0, 0, 0, 0)
    return header + pixels + mask


def main(out):
    sizes = [16, 32, 48]
    images = [image(s) for s in sizes]
    data = struct.pack("<HHH", 0, 1, len(sizes))
    offset = 6 + 16 * len(sizes)
    for s, img in zip(sizes, images):
        data += struct.pack("<BBBBHHII", s, s, 0, 0, 1, 32, len(img), offset)
        offset += len(img)
    with open(out, "wb") as f:
        f.write(data + b"".join(images))


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "win/vexlor.ico")
