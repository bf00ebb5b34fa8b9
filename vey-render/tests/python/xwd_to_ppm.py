"""Reads an X window dump (xwd) of a 24- or 32-bit TrueColor screen on stdin and writes it as a
binary PPM (P6) on stdout: the tests compare what the X server shows with what they drew."""
import struct
import sys


def main() -> int:
    data = sys.stdin.buffer.read()
    header = struct.unpack(">25I", data[:100])
    (header_size, version, pixmap_format, _depth, width, height, _xoffset, byte_order, _unit, _bit_order,
     _pad, bits_per_pixel, bytes_per_line, _visual, red_mask, green_mask, blue_mask, _bits_rgb,
     _colormap_entries, ncolors) = header[:20]
    if version != 7 or pixmap_format != 2 or bits_per_pixel not in (24, 32):
        print(f"unsupported dump: version {version}, format {pixmap_format}, {bits_per_pixel} bits",
              file=sys.stderr)
        return 1
    start = header_size + 12 * ncolors
    step = bits_per_pixel // 8
    order = "little" if byte_order == 0 else "big"

    def channel(pixel: int, mask: int) -> int:
        shift = (mask & -mask).bit_length() - 1
        return (pixel & mask) >> shift

    out = bytearray()
    for y in range(height):
        row = data[start + y * bytes_per_line:start + y * bytes_per_line + width * step]
        for x in range(width):
            pixel = int.from_bytes(row[x * step:(x + 1) * step], order)
            out += bytes((channel(pixel, red_mask), channel(pixel, green_mask), channel(pixel, blue_mask)))
    sys.stdout.buffer.write(b"P6\n%d %d\n255\n" % (width, height))
    sys.stdout.buffer.write(out)
    return 0


if __name__ == "__main__":
    sys.exit(main())
