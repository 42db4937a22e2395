#!/usr/bin/env python3
"""Writes a Windows .ico file from images that scripts/render-assets.sh has rendered.

Usage: make-icon.py OUT.ico IMAGE...
where each IMAGE is one of
  4:SIZE:FILE.rgba    a SIZE x SIZE 16-colour image (4 bits a pixel) with the 16 standard
                      VGA colours as its palette, in their usual order; every opaque pixel
                      must already be one of them
  32:SIZE:FILE.rgba   a SIZE x SIZE true-colour image with alpha (32 bits a pixel)
  png:SIZE:FILE.png   a PNG stored as it is, the way large icons are kept
FILE.rgba holds raw 8-bit RGBA pixels, top row first (ImageMagick's "RGBA:" output).
Entries are written in the order given. Pixels whose alpha is below half are transparent:
their bit in the AND mask is set, and a 16-colour image gives them colour 0 (black).
"""
import struct
import sys

VGA = [
    (0x00, 0x00, 0x00), (0x80, 0x00, 0x00), (0x00, 0x80, 0x00), (0x80, 0x80, 0x00),
    (0x00, 0x00, 0x80), (0x80, 0x00, 0x80), (0x00, 0x80, 0x80), (0xC0, 0xC0, 0xC0),
    (0x80, 0x80, 0x80), (0xFF, 0x00, 0x00), (0x00, 0xFF, 0x00), (0xFF, 0xFF, 0x00),
    (0x00, 0x00, 0xFF), (0xFF, 0x00, 0xFF), (0x00, 0xFF, 0xFF), (0xFF, 0xFF, 0xFF),
]


def read_rgba(path, size):
    with open(path, "rb") as f:
        data = f.read()
    if len(data) != size * size * 4:
        sys.exit(f"{path}: {len(data)} bytes, expected {size * size * 4} for {size} x {size} RGBA")
    return [tuple(data[i:i + 4]) for i in range(0, len(data), 4)]


def padded(row):
    return row + b"\0" * (-len(row) % 4)


def and_mask(pixels, size):
    """One bit a pixel, set where the pixel is transparent; rows bottom-up, 4-byte aligned."""
    rows = []
    for y in reversed(range(size)):
        bits = bytearray((size + 7) // 8)
        for x in range(size):
            if pixels[y * size + x][3] < 128:
                bits[x // 8] |= 0x80 >> (x % 8)
        rows.append(padded(bytes(bits)))
    return b"".join(rows)


def bitmap_header(size, bits, colours_used):
    # The height counts the colour image and the mask together.
    image_bytes = len(padded(bytes((size * bits + 7) // 8))) * size
    return struct.pack("<IiiHHIIiiII", 40, size, 2 * size, 1, bits, 0, image_bytes, 0, 0, colours_used, 0)


def four_bit(pixels, size, path):
    palette = b"".join(struct.pack("<BBBB", b, g, r, 0) for r, g, b in VGA)
    index = {colour: i for i, colour in enumerate(VGA)}
    rows = []
    for y in reversed(range(size)):
        row = bytearray((size + 1) // 2)
        for x in range(size):
            r, g, b, a = pixels[y * size + x]
            if a < 128:
                i = 0
            elif (r, g, b) in index:
                i = index[(r, g, b)]
            else:
                sys.exit(f"{path}: pixel {x},{y} #{r:02x}{g:02x}{b:02x} is not one of the 16 VGA colours")
            row[x // 2] |= i << (4 if x % 2 == 0 else 0)
        rows.append(padded(bytes(row)))
    return bitmap_header(size, 4, 16) + palette + b"".join(rows) + and_mask(pixels, size)


def true_colour(pixels, size):
    rows = []
    for y in reversed(range(size)):
        rows.append(b"".join(struct.pack("<BBBB", b, g, r, a) for r, g, b, a in pixels[y * size:(y + 1) * size]))
    return bitmap_header(size, 32, 0) + b"".join(rows) + and_mask(pixels, size)


def main(argv):
    if len(argv) < 3:
        sys.exit(__doc__)
    out, arguments = argv[1], argv[2:]
    entries = []  # (size, colour count, bits a pixel, data)
    for image in arguments:
        kind, size_text, path = image.split(":", 2)
        size = int(size_text)
        if not 1 <= size <= 256:
            sys.exit(f"{image}: an icon is 1 to 256 pixels wide")
        if kind == "4":
            entries.append((size, 16, 4, four_bit(read_rgba(path, size), size, path)))
        elif kind == "32":
            entries.append((size, 0, 32, true_colour(read_rgba(path, size), size)))
        elif kind == "png":
            with open(path, "rb") as f:
                data = f.read()
            if not data.startswith(b"\x89PNG\r\n\x1a\n"):
                sys.exit(f"{path}: not a PNG file")
            width, height = struct.unpack(">II", data[16:24])
            if (width, height) != (size, size):
                sys.exit(f"{path}: {width} x {height}, expected {size} x {size}")
            entries.append((size, 0, 32, data))
        else:
            sys.exit(f"{image}: the kind is 4, 32 or png")

    header = struct.pack("<HHH", 0, 1, len(entries))
    offset = len(header) + 16 * len(entries)
    directory, images = b"", b""
    for size, colours, bits, data in entries:
        # A width or height of 256 is written as 0.
        directory += struct.pack("<BBBBHHII", size % 256, size % 256, colours, 0, 1, bits, len(data), offset)
        images += data
        offset += len(data)
    with open(out, "wb") as f:
        f.write(header + directory + images)


if __name__ == "__main__":
    main(sys.argv)
