#!/usr/bin/env python3
"""Draws Vantor's pictures and writes them as XPM files into res/images/.

Toolbar bitmap 139 (64 x 16, standard 16 colours, light grey background): an opening folder,
a floppy disk, a curved arrow pointing back to the left and binoculars. Icon 128 (32 x 32,
16 colours): a disc with its boot header lifted out. Bitmap 144 (64 x 64, up to 256 colours):
a shaded disc for the About box. The toolbar and About pictures are also drawn at 125, 150
and 200 percent for scaled screens (toolbar139_20.xpm, bitmap144_96.xpm, ...). The icon also goes to the desktop's icon theme as PNG files:
the 32 x 32 drawing itself, and the same shapes drawn smooth at the other sizes a theme and a
software centre look for, and to res/windows/vantor.ico at every size Windows asks for. Rerun after changing a drawing; the outputs are committed.
"""
import math
import os
import string
import struct
import zlib

# The 16 colours of the standard Windows palette.
BLACK, MAROON, GREEN, OLIVE, NAVY, PURPLE, TEAL, SILVER = (
    (0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0),
    (0, 0, 128), (128, 0, 128), (0, 128, 128), (192, 192, 192))
GREY, RED, LIME, YELLOW, BLUE, FUCHSIA, AQUA, WHITE = (
    (128, 128, 128), (255, 0, 0), (0, 255, 0), (255, 255, 0),
    (0, 0, 255), (255, 0, 255), (0, 255, 255), (255, 255, 255))


class Canvas:
    """Pixels addressed in drawing units: a unit is `scale` pixels, so the same drawing comes out
    at 100, 125, 150 or 200 percent. At scale 1 a unit is a pixel."""

    def __init__(self, w, h, bg, scale=1):
        self.s = scale
        self.w, self.h = round(w * scale), round(h * scale)
        self.px = [[bg] * self.w for _ in range(self.h)]

    def put(self, px, py, c):
        if 0 <= px < self.w and 0 <= py < self.h:
            self.px[py][px] = c

    def unit(self, p):
        """The drawing coordinate at the centre of pixel p (p itself at scale 1)."""
        return (p + 0.5) / self.s - 0.5

    def span(self, a, b):
        """The pixels that units a..b (whole units, both included) cover."""
        return range(round(a * self.s), round((b + 1) * self.s))

    def set(self, x, y, c):
        self.rect(x, y, x, y, c)

    def rect(self, x0, y0, x1, y1, c):
        for py in self.span(y0, y1):
            for px in self.span(x0, x1):
                self.put(px, py, c)

    def frame(self, x0, y0, x1, y1, c):
        self.rect(x0, y0, x1, y0, c)
        self.rect(x0, y1, x1, y1, c)
        self.rect(x0, y0, x0, y1, c)
        self.rect(x1, y0, x1, y1, c)

    def line(self, x0, y0, x1, y1, c):
        n = max(abs(x1 - x0), abs(y1 - y0), 1)
        steps = math.ceil(n * self.s)
        for i in range(steps + 1):
            x = x0 + (x1 - x0) * i / steps
            y = y0 + (y1 - y0) * i / steps
            if self.s == 1:
                self.set(round(x), round(y), c)
            else:  # a stroke one unit wide, without the steps of an enlarged pixel line
                self.rect_f(x - 0.5, y - 0.5, x + 0.5, y + 0.5, c)

    def rect_f(self, x0, y0, x1, y1, c):
        """Pixels whose centres fall between x0..x1 and y0..y1 (not whole units)."""
        for py in range(self.h):
            if y0 <= self.unit(py) <= y1:
                for px in range(self.w):
                    if x0 <= self.unit(px) <= x1:
                        self.put(px, py, c)

    def disc(self, cx, cy, r, c):
        for py in range(self.h):
            for px in range(self.w):
                if (self.unit(px) - cx) ** 2 + (self.unit(py) - cy) ** 2 <= r * r:
                    self.put(px, py, c)

    def ring(self, cx, cy, r0, r1, c):
        for py in range(self.h):
            for px in range(self.w):
                d = (self.unit(px) - cx) ** 2 + (self.unit(py) - cy) ** 2
                if r0 * r0 <= d <= r1 * r1:
                    self.put(px, py, c)

    def polygon(self, pts, c):
        for py in range(self.h):
            y = self.unit(py)
            xs = []
            for i in range(len(pts)):
                (x0, y0), (x1, y1) = pts[i], pts[(i + 1) % len(pts)]
                if (y0 <= y < y1) or (y1 <= y < y0):
                    xs.append(x0 + (y - y0) * (x1 - x0) / (y1 - y0))
            xs.sort()
            for a, b in zip(xs[::2], xs[1::2]):
                for px in range(self.w):
                    if a <= self.unit(px) <= b:
                        self.put(px, py, c)

    def blit(self, other, ox, oy):
        """Copies other's pixels to pixel (ox, oy)."""
        for y in range(other.h):
            for x in range(other.w):
                self.put(ox + x, oy + y, other.px[y][x])


def folder(scale=1):
    c = Canvas(16, 16, SILVER, scale)
    # Back of the folder with its tab.
    c.rect(1, 3, 5, 4, OLIVE)
    c.rect(1, 4, 12, 13, OLIVE)
    c.frame(1, 4, 12, 13, BLACK)
    c.line(1, 3, 5, 3, BLACK)
    c.line(6, 3, 6, 4, BLACK)
    # Front flap swung open towards the viewer.
    c.polygon([(3, 8), (15, 8), (12, 14), (0, 14)], YELLOW)
    c.line(3, 8, 15, 8, BLACK)
    c.line(15, 8, 12, 14, BLACK)
    c.line(0, 14, 12, 14, BLACK)
    c.line(3, 8, 0, 14, BLACK)
    # A sheet peeking out.
    c.rect(4, 5, 10, 7, WHITE)
    return c


def floppy(scale=1):
    c = Canvas(16, 16, SILVER, scale)
    c.rect(1, 1, 14, 14, NAVY)
    c.frame(1, 1, 14, 14, BLACK)
    c.set(14, 1, SILVER)  # the cut corner
    c.set(13, 1, BLACK)
    c.set(14, 2, BLACK)
    # Metal shutter at the top with its window.
    c.rect(4, 1, 11, 5, SILVER)
    c.frame(4, 1, 11, 5, BLACK)
    c.rect(8, 2, 9, 4, NAVY)
    # Paper label at the bottom.
    c.rect(3, 8, 12, 14, WHITE)
    c.line(4, 10, 11, 10, GREY)
    c.line(4, 12, 11, 12, GREY)
    return c


def undo_arrow(scale=1):
    c = Canvas(16, 16, SILVER, scale)
    # A curve running right and down, back to a head that points left.
    for t in range(0, 181, 3):
        a = math.radians(t - 90)
        x = 8 + 5 * math.cos(a)
        y = 8 + 4 * math.sin(a)
        c.set(round(x), round(y), NAVY)
        c.set(round(x) - 1 if x > 8 else round(x), round(y), NAVY)
    c.line(3, 12, 8, 12, NAVY)
    c.line(3, 13, 8, 13, NAVY)
    c.line(4, 4, 8, 4, NAVY)
    c.line(4, 5, 8, 5, NAVY)
    c.polygon([(0, 4), (5, 0), (5, 9)], NAVY)
    return c


def binoculars(scale=1):
    c = Canvas(16, 16, SILVER, scale)
    for cx in (4, 11):
        c.rect(cx - 2, 2, cx + 1, 8, BLACK)
        c.disc(cx - 0.5, 11, 3.6, BLACK)
        c.disc(cx - 0.5, 11, 2.2, BLUE)
        c.set(round(cx - 1.5), 10, AQUA)
    c.rect(6, 5, 9, 8, GREY)
    c.rect(7, 3, 8, 4, BLACK)
    return c


def icon():
    c = Canvas(32, 32, None)
    c.disc(15.5, 17.5, 13.5, BLACK)
    c.disc(15.5, 17.5, 12.5, SILVER)
    c.ring(15.5, 17.5, 7, 10, WHITE)
    c.ring(15.5, 17.5, 9, 9.6, AQUA)
    c.disc(15.5, 17.5, 4.5, GREY)
    c.disc(15.5, 17.5, 2, None)
    # The boot header: a small sheet lifted off the disc.
    c.rect(17, 1, 30, 11, WHITE)
    c.frame(17, 1, 30, 11, BLACK)
    for y in (4, 6, 8):
        c.line(19, y, 28, y, NAVY)
    c.line(19, 4, 22, 4, RED)
    return c


def icon_smooth(size, samples=4):
    """The icon's shapes at any size, each pixel the average of samples x samples points."""
    def colour_at(x, y):  # in the 32 x 32 drawing's units, pixel edges at whole numbers
        if 17 <= x < 31 and 1 <= y < 12:
            if not (18 <= x < 30 and 2 <= y < 11):
                return BLACK
            for row in (4, 6, 8):
                if row <= y < row + 1 and 19 <= x < 29:
                    return RED if x < 23 and row == 4 else NAVY
            return WHITE
        d = math.hypot(x - 16, y - 18)
        if d > 14:
            return None
        if d > 13:
            return BLACK
        if d <= 2.5:
            return None
        if d <= 5:
            return GREY
        if 9.5 <= d <= 10.1:
            return AQUA
        if 7.5 <= d <= 10.5:
            return WHITE
        return SILVER

    c = Canvas(size, size, None)
    scale = 32 / size
    for py in range(size):
        for px in range(size):
            r = g = b = a = 0
            for sy in range(samples):
                for sx in range(samples):
                    col = colour_at((px + (sx + 0.5) / samples) * scale,
                                    (py + (sy + 0.5) / samples) * scale)
                    if col is not None:
                        r, g, b, a = r + col[0], g + col[1], b + col[2], a + 1
            if a:
                c.set(px, py, (r // a, g // a, b // a, 255 * a // (samples * samples)))
    return c


def about_bitmap(scale=1):
    c = Canvas(64, 64, (212, 208, 200), scale)
    cx, cy = 31.5, 31.5
    for py in range(c.h):
        for px in range(c.w):
            x, y = c.unit(px), c.unit(py)
            d = math.hypot(x - cx, y - cy)
            if d > 30:
                continue
            if d < 5:
                continue  # the hole shows the background
            if d < 11:
                c.put(px, py, (150, 150, 160))
                continue
            # Rainbow sheen of a pressed disc: hue follows the angle.
            ang = math.atan2(y - cy, x - cx)
            shade = 0.5 + 0.5 * math.cos(2 * ang)
            r = int(170 + 70 * shade * (0.5 + 0.5 * math.sin(ang * 3)))
            g = int(175 + 60 * shade * (0.5 + 0.5 * math.sin(ang * 3 + 2)))
            b = int(190 + 55 * shade * (0.5 + 0.5 * math.sin(ang * 3 + 4)))
            if d > 29:
                r, g, b = 90, 90, 100
            c.put(px, py, (r // 8 * 8, g // 8 * 8, b // 8 * 8))
    # A header sheet in the corner, as on the icon.
    c.rect(40, 2, 62, 20, (255, 255, 255))
    c.frame(40, 2, 62, 20, (0, 0, 0))
    for y in (6, 10, 14):
        c.line(43, y, 59, y, (0, 0, 128))
    c.line(43, 6, 49, 6, (255, 0, 0))
    return c


def to_xpm(name, canvas, max_colours):
    colours = []
    for row in canvas.px:
        for p in row:
            if p not in colours:
                colours.append(p)
    assert len(colours) <= max_colours, (name, len(colours))
    chars = string.ascii_letters + string.digits + "#$%&*+-.,:;<=>?@^~"
    width = 1 if len(colours) <= len(chars) else 2
    codes = {}
    for i, col in enumerate(colours):
        codes[col] = chars[i] if width == 1 else chars[i // len(chars)] + chars[i % len(chars)]
    lines = ['/* XPM */', 'static const char* const %s[] = {' % name,
             '"%d %d %d %d",' % (canvas.w, canvas.h, len(colours), width)]
    for col in colours:
        colour = 'None' if col is None else '#%02X%02X%02X' % col
        lines.append('"%s c %s",' % (codes[col], colour))
    for row in canvas.px:
        lines.append('"%s",' % ''.join(codes[p] for p in row))
    lines[-1] = lines[-1].rstrip(',')
    lines.append('};')
    return '\n'.join(lines) + '\n'


def rgba(p):
    if p is None:
        return b'\x00' * 4
    return bytes(p) if len(p) == 4 else bytes(p) + b'\xff'


def to_png(canvas):
    """The canvas as an RGBA PNG, for the desktop's icon theme."""
    raw = b''
    for row in canvas.px:
        raw += b'\x00' + b''.join(rgba(p) for p in row)

    def chunk(kind, data):
        body = kind + data
        return struct.pack('>I', len(data)) + body + struct.pack('>I', zlib.crc32(body) & 0xFFFFFFFF)

    header = struct.pack('>IIBBBBB', canvas.w, canvas.h, 8, 6, 0, 0, 0)
    return (b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', header) + chunk(b'IDAT', zlib.compress(raw, 9)) +
            chunk(b'IEND', b''))


ICON_SIZES = (16, 24, 48, 64, 128, 256)
# What Windows asks an icon for: small (16, 20, 24, 32 at 100-200 %), large (32, 40, 48, 64),
# Explorer's views (96, 128, 256).
WINDOWS_ICON_SIZES = (16, 20, 24, 32, 40, 48, 64, 96, 128, 256)
# The toolbar and About pictures at 125, 150 and 200 % besides 100 %.
SCALES = (1.25, 1.5, 2)


def toolbar_strip(scale=1):
    side = round(16 * scale)
    strip = Canvas(4 * side, side, SILVER)
    for i, part in enumerate((folder(scale), floppy(scale), undo_arrow(scale), binoculars(scale))):
        strip.blit(part, side * i, 0)
    return strip


def to_ico(canvases):
    """An .ico with one 32-bpp picture per canvas: a DIB with its mask, PNG from 256 up."""
    entries, blobs = [], []
    for c in canvases:
        if c.w >= 256:
            blob = to_png(c)
        else:
            rows = b''.join(b''.join(bytes((p[2], p[1], p[0], p[3] if len(p) == 4 else 255))
                                     if p is not None else b'\x00' * 4 for p in row)
                            for row in reversed(c.px))
            mask_stride = (c.w + 31) // 32 * 4
            mask = b''
            for row in reversed(c.px):
                bits = bytearray(mask_stride)
                for x, p in enumerate(row):
                    if p is None or (len(p) == 4 and p[3] == 0):
                        bits[x // 8] |= 0x80 >> (x % 8)
                mask += bytes(bits)
            header = struct.pack('<IiiHHIIiiII', 40, c.w, 2 * c.h, 1, 32, 0,
                                 len(rows) + len(mask), 0, 0, 0, 0)
            blob = header + rows + mask
        entries.append(c)
        blobs.append(blob)
    out = struct.pack('<HHH', 0, 1, len(canvases))
    offset = 6 + 16 * len(canvases)
    for c, blob in zip(entries, blobs):
        out += struct.pack('<BBBBHHII', c.w % 256, c.h % 256, 0, 0, 1, 32, len(blob), offset)
        offset += len(blob)
    return out + b''.join(blobs)


def main():
    out = os.path.join(os.path.dirname(os.path.abspath(__file__)), 'images')
    os.makedirs(out, exist_ok=True)
    pictures = [('toolbar139', toolbar_strip(), 16), ('icon128', icon(), 16),
                ('bitmap144', about_bitmap(), 256)]
    # The same pictures for scaled screens, named after their height in pixels.
    for scale in SCALES:
        pictures.append(('toolbar139_%d' % round(16 * scale), toolbar_strip(scale), 16))
        pictures.append(('bitmap144_%d' % round(64 * scale), about_bitmap(scale), 4096))
    for name, canvas, limit in pictures:
        with open(os.path.join(out, name + '.xpm'), 'w') as f:
            f.write(to_xpm(name + '_xpm', canvas, limit))
    with open(os.path.join(out, 'vantor.png'), 'wb') as f:
        f.write(to_png(icon()))
    # Theme sizes besides 32 (vantor.png): 48 is the theme's fallback, 64 and 128 what
    # software centres show.
    for size in ICON_SIZES:
        theme_dir = os.path.join(out, 'hicolor', '%dx%d' % (size, size))
        os.makedirs(theme_dir, exist_ok=True)
        with open(os.path.join(theme_dir, 'vantor.png'), 'wb') as f:
            f.write(to_png(icon_smooth(size)))
    # The programs' icon on Windows: the 32 x 32 drawing itself, the smooth shapes elsewhere.
    windows = os.path.join(os.path.dirname(os.path.abspath(__file__)), 'windows')
    with open(os.path.join(windows, 'vantor.ico'), 'wb') as f:
        f.write(to_ico([icon() if size == 32 else icon_smooth(size)
                        for size in WINDOWS_ICON_SIZES]))


if __name__ == '__main__':
    main()
