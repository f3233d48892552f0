#!/usr/bin/python3
"""Writes the animated GIF test files under tests/imaging/data/gifanim/ and, next to each,
NAME.frames: what every frame must show once composed.

NAME.frames holds a line "width height count loops" and, per frame, a line with its delay in
milliseconds followed by width * height * 4 bytes of RGBA (alpha 0: nothing shown there).

- pillow.gif is written by Pillow from five full pictures (Pillow crops the frames to what
  changed and interlaces them); its frames must show those pictures.
- disposal.gif and truncated.gif are put together here byte by byte, with an LZW stream that
  never grows its code width (a clear code every 250 literals), to test disposal 0-3,
  transparency, local tables, interlace, frames leaving the screen and a cut-off stream.

Run once with Debian's python3 (python3-pil): tests/imaging/make_gif_animation_fixtures.py
The outputs are committed; the tests only read them.
"""
import os
import struct

from PIL import Image, ImageDraw

HERE = os.path.dirname(os.path.abspath(__file__))
DATA = os.path.join(HERE, "data", "gifanim")


def write_frames(name, w, h, frames, loops):
    with open(os.path.join(DATA, name + ".frames"), "wb") as f:
        f.write(b"%d %d %d %d\n" % (w, h, len(frames), loops))
        for delay, rgba in frames:
            f.write(b"%d\n" % delay)
            f.write(bytes(rgba))


# ---- Pillow's own animation ----

def pillow_case():
    w, h = 40, 30
    pics = []
    colours = [(200, 30, 30), (30, 200, 30), (30, 30, 200), (230, 230, 40), (250, 250, 250)]
    for i, c in enumerate(colours):
        im = Image.new("RGB", (w, h), (10, 10, 10))
        d = ImageDraw.Draw(im)
        d.rectangle([3 + i * 5, 2 + i * 3, 15 + i * 5, 20], fill=c)
        d.ellipse([20, 5 + i, 35, 25], outline=colours[(i + 1) % 5])
        pics.append(im)
    durations = [0, 10, 50, 200, 300]  # milliseconds as Pillow takes them: 0, 1, 5, 20, 30 hundredths
    pics[0].save(os.path.join(DATA, "pillow.gif"), save_all=True, append_images=pics[1:], duration=durations,
                 loop=3, optimize=False)
    frames = []
    for im, ms in zip(pics, [100, 100, 50, 200, 300]):
        rgba = bytearray()
        for px in im.getdata():
            rgba += bytes(px) + b"\xff"
        frames.append((ms, rgba))
    write_frames("pillow", w, h, frames, 3)


# ---- hand-made files ----

def lzw_literal(indices, min_code=8):
    """LZW codes that are all literals, with a clear code often enough that the width stays."""
    clear, end, width = 1 << min_code, (1 << min_code) + 1, min_code + 1
    codes = [clear]
    for n, v in enumerate(indices):
        if n and n % 250 == 0:
            codes.append(clear)
        codes.append(v)
    codes.append(end)
    out, acc, bits = bytearray(), 0, 0
    for c in codes:
        acc |= c << bits
        bits += width
        while bits >= 8:
            out.append(acc & 0xFF)
            acc >>= 8
            bits -= 8
    if bits:
        out.append(acc & 0xFF)
    return bytes([min_code]) + b"".join(bytes([len(out[i:i + 255])]) + out[i:i + 255]
                                        for i in range(0, len(out), 255)) + b"\x00"


def table_bytes(colours):
    return b"".join(bytes(c) for c in colours)


PALETTE = [(0, 0, 0), (255, 0, 0), (0, 0, 255), (0, 255, 0), (255, 255, 255), (128, 128, 128), (255, 0, 255),
           (0, 255, 255)]
LOCAL = [(10, 20, 30), (40, 50, 60), (70, 80, 90), (100, 110, 120), (1, 2, 3), (4, 5, 6), (7, 8, 9), (11, 12, 13)]


def interlace_order(h):
    rows = []
    for start, step in ((0, 8), (4, 8), (2, 4), (1, 2)):
        rows += list(range(start, h, step))
    return rows


class Frame:
    def __init__(self, x, y, w, h, pixels, disposal=0, transparent=None, delay_cs=5, local=None, interlaced=False):
        self.x, self.y, self.w, self.h, self.pixels = x, y, w, h, pixels  # pixels: rows of indices
        self.disposal, self.transparent, self.delay_cs = disposal, transparent, delay_cs
        self.local, self.interlaced = local, interlaced

    def block(self):
        flags = (self.disposal << 2) | (1 if self.transparent is not None else 0)
        gce = b"\x21\xf9\x04" + bytes([flags]) + struct.pack("<H", self.delay_cs) + \
            bytes([self.transparent or 0]) + b"\x00"
        packed = (0x80 | 2 if self.local else 0) | (0x40 if self.interlaced else 0)
        desc = b"\x2c" + struct.pack("<HHHH", self.x, self.y, self.w, self.h) + bytes([packed])
        order = interlace_order(self.h) if self.interlaced else range(self.h)
        data = [v for r in order for v in self.pixels[r]]
        return gce + desc + (table_bytes(self.local) if self.local else b"") + lzw_literal(data)


def compose(sw, sh, frames, keep):
    """The expected pictures: disposal 0/1 keep, 2 clears the frame's area, 3 restores it."""
    screen = [[None] * sw for _ in range(sh)]
    out = []
    for f in frames[:keep]:
        saved = [row[:] for row in screen]
        table = f.local or PALETTE
        for r in range(f.h):
            for c in range(f.w):
                x, y = f.x + c, f.y + r
                v = f.pixels[r][c]
                if x < sw and y < sh and v != f.transparent:
                    screen[y][x] = table[v]
        rgba = bytearray()
        for row in screen:
            for px in row:
                rgba += (bytes(px) + b"\xff") if px else b"\x00\x00\x00\x00"
        out.append((100 if f.delay_cs <= 1 else f.delay_cs * 10, rgba))
        if f.disposal == 2:
            for r in range(f.h):
                for c in range(f.w):
                    if f.x + c < sw and f.y + r < sh:
                        screen[f.y + r][f.x + c] = None
        elif f.disposal == 3:
            screen = saved
    return out


def gif_file(sw, sh, frames, loops):
    head = b"GIF89a" + struct.pack("<HH", sw, sh) + bytes([0x80 | 2, 0, 0]) + table_bytes(PALETTE)
    if loops is not None:
        head += b"\x21\xff\x0bNETSCAPE2.0\x03\x01" + struct.pack("<H", loops) + b"\x00"
    return head + b"".join(f.block() for f in frames) + b"\x3b"


def handmade_cases():
    sw, sh = 20, 20
    full = [[1] * 20 for _ in range(20)]
    checker = [[2 if (r + c) % 2 else 6 for c in range(10)] for r in range(10)]
    frames = [
        Frame(0, 0, 20, 20, full, disposal=1, delay_cs=0),
        Frame(5, 5, 10, 10, checker, disposal=2, transparent=6, delay_cs=1),     # half transparent, then cleared
        Frame(0, 0, 4, 4, [[3] * 4] * 4, disposal=3, delay_cs=7),               # restored afterwards
        Frame(16, 16, 4, 4, [[r % 8 for _ in range(4)] for r in range(4)], local=LOCAL, delay_cs=2),
        Frame(2, 0, 6, 19, [[(r + c) % 8 for c in range(6)] for r in range(19)], interlaced=True, delay_cs=3),
        Frame(15, 15, 30, 30, [[4] * 30 for _ in range(30)], delay_cs=4),        # runs off the screen
        Frame(40, 40, 3, 3, [[5] * 3] * 3, delay_cs=4),                          # wholly outside
    ]
    data = gif_file(sw, sh, frames, 0)
    with open(os.path.join(DATA, "disposal.gif"), "wb") as f:
        f.write(data)
    write_frames("disposal", sw, sh, compose(sw, sh, frames, len(frames)), 0)

    # The same file cut inside the fourth frame's LZW data: three frames whole, the fourth
    # with what came before the cut (its first row), nothing after.
    cut_frames = frames[:4]
    body = gif_file(sw, sh, cut_frames, None)
    cut = len(body) - 1 - 12  # inside the last frame's data
    with open(os.path.join(DATA, "truncated.gif"), "wb") as f:
        f.write(body[:cut])


if __name__ == "__main__":
    os.makedirs(DATA, exist_ok=True)
    pillow_case()
    handmade_cases()
