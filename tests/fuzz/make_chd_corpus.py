#!/usr/bin/env python3
"""Writes the CHD fuzz target's seed corpus: tiny discs packed by chdman, one per codec and
for a CD and a GD-ROM set, each behind the target's leading byte (the bare map's hunk count).
Needs chdman (mame-tools); run it again when the target's input format changes."""
import os
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from make_corpus import header, mode1_sector  # noqa: E402

OUT = os.path.join(HERE, "corpus-chd")
FRAMES = 4      # sectors a track
HUNK = 2 * 2448  # two frames a hunk, so a track spans hunks


def data_track(title):
    h = bytearray(header())
    h[0x80:0x100] = title.ljust(128)
    user = bytes(h) + bytes(2048 - 256)
    return b"".join(mode1_sector(user if lba == 0 else b"") for lba in range(FRAMES))


def audio_track():
    return bytes((i * 7) & 0xFF for i in range(FRAMES * 2352))


def write(path, data):
    with open(path, "wb") as f:
        f.write(data)


def pack(work, index, codec, name):
    chd = os.path.join(work, name + ".chd")
    subprocess.run(["chdman", "createcd", "-f", "-hs", str(HUNK), "-c", codec, "-i", index,
                    "-o", chd], check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    with open(chd, "rb") as f:
        write(os.path.join(OUT, name), b"\x01" + f.read())


def main():
    if not shutil.which("chdman"):
        sys.exit("chdman is not installed (mame-tools)")
    os.makedirs(OUT, exist_ok=True)
    with tempfile.TemporaryDirectory() as work:
        write(os.path.join(work, "cd.bin"), data_track(b"CD TITLE"))
        write(os.path.join(work, "cd.cue"),
              b'FILE "cd.bin" BINARY\n  TRACK 01 MODE1/2352\n    INDEX 01 00:00:00\n')
        for codec in ["none", "cdzl", "cdlz", "cdfl"]:  # chdman 0.251 has no cdzs
            pack(work, os.path.join(work, "cd.cue"), codec, "cd_" + codec)
        write(os.path.join(work, "t1.bin"), data_track(b"LOW"))
        write(os.path.join(work, "t2.raw"), audio_track())
        write(os.path.join(work, "t3.bin"), data_track(b"GD TITLE"))
        write(os.path.join(work, "gd.gdi"),
              b"3\n1 0 4 2352 t1.bin 0\n2 454 0 2352 t2.raw 0\n3 45000 4 2352 t3.bin 0\n")
        pack(work, os.path.join(work, "gd.gdi"), "cdzl,cdfl", "gd_cdzl_cdfl")


if __name__ == "__main__":
    main()
