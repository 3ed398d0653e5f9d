#!/usr/bin/env python3
"""Writes the fuzz target's seed corpus (tiny inputs in the target's input format)."""
import os
import struct

HERE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "corpus")
SIG = b"SEGA SEGAKATANA SEGA ENTERPRISES"


def header():
    h = bytearray(256)
    h[0:32] = SIG
    h[0x20:0x24] = b"0DE7"
    h[0x25:0x2E] = b"GD-ROM1/1"
    h[0x30:0x38] = b"JUE     "
    h[0x38:0x40] = b"E000F10 "
    h[0x40:0x4A] = b"T-12345N  "
    h[0x4A:0x50] = b"V1.000"
    h[0x50:0x60] = b"20001212        "
    h[0x60:0x70] = b"1ST_READ.BIN    "
    h[0x70:0x80] = b"SEGA LC-T-123   "
    h[0x80:0x100] = b"TEST TITLE".ljust(127) + b"\xa5"
    return bytes(h)


def edc(data):
    crc = 0
    for b in data:
        crc ^= b
        for _ in range(8):
            crc = (crc >> 1) ^ (0xD8018001 if crc & 1 else 0)
    return crc


def area_block(regions="JUE"):
    texts = [b"For JAPAN,TAIWAN,PHILIPINES.", b"For USA and CANADA.", b"For EUROPE."]
    out = b""
    for i, letter in enumerate("JUE"):
        out += b"\x0e\xa0\x09\x00" + (texts[i] if letter in regions else b"").ljust(28)
    return out


def mode1_sector(user):
    s = bytearray(2352)
    s[0:12] = b"\x00" + b"\xff" * 10 + b"\x00"
    s[12:16] = b"\x00\x02\x00\x01"
    s[16:16 + len(user)] = user
    s[0x810:0x814] = struct.pack("<I", edc(s[0:0x810]))
    return bytes(s)


def edits(*pairs):
    out = bytes([len(pairs)])
    for field, text in pairs:
        out += bytes([field, len(text)]) + text
    return out


def seed(name, mode, a, b, c, d, edit_bytes, image, e=0):
    with open(os.path.join(HERE, name), "wb") as f:
        f.write(bytes([mode, a, b, c, d, e]) + edit_bytes + image)


def main():
    os.makedirs(HERE, exist_ok=True)
    h = header()
    title = (16, b"X" * 200)   # longer than the title field
    nul = (4, b"\x00J")        # a NUL stops the copy
    seed("empty", 0, 0, 0, 0, 0, edits(), b"")
    seed("flat_at_0", 0, 0, 0, 0, 0, edits((2, b"T-999"), (16, b"NEW TITLE")), h + b"\x11" * 44)
    seed("flat_after_S", 0, 0, 0, 0, 0, edits(nul), b"\x20" * 7 + b"S" + h)
    seed("flat_after_prefix", 0, 0, 0, 0, 0, edits(), b"SEGA " + b"SEGA SEGAKATANA SEGA" + h)
    seed("near_end", 0, 0, 0, 0, 0, edits(title, (7, b"ffff")), b"\x00" * 40 + h[:100])
    seed("no_header", 0, 0, 0, 0, 0, edits(), SIG[:31] + b"x" + SIG[1:] + b"SEGA")
    # Large zero images: size class (mode bits 6-7), size pick and offset in c, anchor in d.
    seed("split_start_pass", 1 | (3 << 6), 0, 128, 3, 3 | (0xF0), edits((5, b"E")), h)
    seed("tail_pass", 1 | (2 << 6), 0, 128, 3, 4, edits((7, b"1234567890AB")), h)
    seed("within_256_of_end", 1 | (3 << 6), 0, 128, 2, 6 | 0x40, edits(title), h)
    seed("boundary_5000000", 1 | (1 << 6), 0, 128, 1, 2 | 0x40, edits(), h)
    seed("two_places", 2 | (3 << 6), 0, 128, 3, 5, edits((15, b"MAKER")), h + h)
    seed("on_disk", 3, 0, 0, 0, 0, edits((3, b"GD-ROM2/2"), (6, b" ")), b"\xff" * 10 + h + b"\xee" * 10)
    seed("on_disk_read_only", 3 | 4, 0, 0, 0, 0, edits((12, b"V9.999")), h)
    seed("read_fails", 8, 0, 0, 0, 0, edits(), h)
    seed("write_fails", 16, 0, 9, 0, 0, edits((8, b"1")), b"\x01" * 3 + h)
    seed("read_only", 4 | 32, 0, 0, 0, 0, edits((9, b"0")), h)
    seed("raw_mode1", 32, 0, 0, 0, 0, edits((10, b"T-1")), mode1_sector(h))
    # Area texts: e bits 0-1 leave, follow the region symbols, or require them.
    plain = h + b"\x00" * (0x3700 - 256) + area_block("JUE") + b"\x00" * 64
    seed("area_follow", 0, 0, 0, 0, 0, edits((5, b" ")), plain, e=1)
    seed("area_required", 3, 0, 0, 0, 0, edits((4, b"J"), (6, b"")), plain, e=2)
    seed("area_required_absent", 0, 0, 0, 0, 0, edits((4, b" ")), h, e=2)
    raw = mode1_sector(h) + b"".join(mode1_sector(b"") for _ in range(5)) + \
        mode1_sector(b"\x00" * 0x700 + area_block("J"))
    seed("raw_mode1_area", 0, 0, 0, 0, 0, edits((5, b"U"), (16, b"RAW")), raw, e=2)
    # Cut short between load and save: inside the header, and just after it.
    seed("cut_in_header", 0, 0, 0, 0, 0, edits((11, b"T-2")), b"\x01" * 5 + h + b"\x02" * 100, e=4 | (16 << 3))
    seed("cut_after_header", 3, 0, 0, 0, 0, edits((11, b"T-3")), h + b"\x02" * 400, e=4 | (31 << 3))


if __name__ == "__main__":
    main()
