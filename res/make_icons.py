#!/usr/bin/env python3
"""Draws the program's two 16-colour icons (32x32 and 16x16 images each)."""
import struct
import sys

# The standard 16-colour palette (B, G, R, 0).
PALETTE = [(0, 0, 0), (0, 0, 128), (0, 128, 0), (0, 128, 128), (128, 0, 0), (128, 0, 128),
           (128, 128, 0), (192, 192, 192), (128, 128, 128), (0, 0, 255), (0, 255, 0),
           (0, 255, 255), (255, 0, 0), (255, 0, 255), (255, 255, 0), (255, 255, 255)]
BLUE, WHITE, GREEN, DARK = 12, 15, 10, 4


def pixels(size, arrow_colour):
    """A blue disc with a restart triangle; None is transparent."""
    c = (size - 1) / 2.0
    rows = []
    for y in range(size):
        row = []
        for x in range(size):
            d = ((x - c) ** 2 + (y - c) ** 2) ** 0.5
            if d > size / 2.0:
                row.append(None)
            elif d > size / 2.0 - max(1, size // 12):
                row.append(DARK)
            else:
                # a right-pointing triangle in the middle
                u, v = (x - c) / size, (y - c) / size
                inside = -0.18 <= u <= 0.22 and abs(v) <= (0.22 - u) * 0.75
                row.append(arrow_colour if inside else BLUE)
        rows.append(row)
    return rows


def image(size, arrow_colour):
    px = pixels(size, arrow_colour)
    header = struct.pack('<IiiHHIIiiII', 40, size, size * 2, 1, 4, 0, 0, 0, 0, 16, 0)
    pal = b''.join(struct.pack('<BBBB', b, g, r, 0) for (r, g, b) in PALETTE)
    xor = b''
    for row in reversed(px):
        line = bytearray()
        for x in range(0, size, 2):
            hi = row[x] or 0
            lo = row[x + 1] or 0
            line.append((hi << 4) | lo)
        while len(line) % 4:
            line.append(0)
        xor += bytes(line)
    mask = b''
    for row in reversed(px):
        bits = 0
        line = bytearray()
        for x in range(size):
            bits = (bits << 1) | (1 if row[x] is None else 0)
            if x % 8 == 7:
                line.append(bits)
                bits = 0
        while len(line) % 4:
            line.append(0)
        mask += bytes(line)
    return header + pal + xor + mask


def icon(arrow_colour):
    images = [(32, image(32, arrow_colour)), (16, image(16, arrow_colour))]
    out = struct.pack('<HHH', 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for size, data in images:
        out += struct.pack('<BBBBHHII', size, size, 16, 0, 1, 4, len(data), offset)
        offset += len(data)
    return out + b''.join(d for _, d in images)


if __name__ == '__main__':
    folder = sys.argv[1] if len(sys.argv) > 1 else '.'
    open(f'{folder}/main.ico', 'wb').write(icon(WHITE))
    open(f'{folder}/small.ico', 'wb').write(icon(GREEN))
