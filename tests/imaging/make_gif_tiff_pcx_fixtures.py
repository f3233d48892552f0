#!/usr/bin/python3
"""Writes the GIF, TIFF and PCX test pictures under tests/imaging/data/{gif,tiff,pcx}/ and, next to
each, NAME.ppm: the pixels as ImageMagick (libtiff, its own GIF and PCX readers) decodes them.

Run once with Debian's python3 (python3-pil) and ImageMagick: tests/imaging/make_gif_tiff_pcx_fixtures.py
The outputs are committed; the tests only read them.
"""
import math
import os
import random
import re
import struct
import subprocess
import sys

from PIL import Image, ImageDraw

HERE = os.path.dirname(os.path.abspath(__file__))
DATA = os.path.join(HERE, "data")
CONVERT = "/usr/bin/convert"
W, H = 45, 29
rnd = random.Random(5)


def out(kind, name):
    d = os.path.join(DATA, kind)
    os.makedirs(d, exist_ok=True)
    return os.path.join(d, name)


def oracle(path, frame=0):
    """Decodes frame `frame` of path with ImageMagick into path-without-extension.ppm (.pbm for
    black-and-white pictures)."""
    base = os.path.splitext(path)[0]
    mono = os.path.basename(base).startswith(("bw_", "wide_", "blackwhite", "mono"))
    target = ("pbm:" + base + ".pbm") if mono else ("ppm:" + base + ".ppm")
    subprocess.run([CONVERT, f"{path}[{frame}]", "+repage", "-alpha", "off", "-depth", "8", target],
                   check=True)


def set_tag(path, tag, value):
    """Overwrites the SHORT value of a tag in the first directory of a TIFF file."""
    d = bytearray(open(path, "rb").read())
    e = "<" if d[:2] == b"II" else ">"
    off = struct.unpack(e + "I", d[4:8])[0]
    for i in range(struct.unpack(e + "H", d[off:off + 2])[0]):
        at = off + 2 + 12 * i
        if struct.unpack(e + "H", d[at:at + 2])[0] == tag:
            d[at + 8:at + 10] = struct.pack(e + "H", value)
    open(path, "wb").write(bytes(d))


def magick(src, path, *opts):
    """Writes the Pillow image src through ImageMagick with the given options."""
    tmp = path + ".src.png"
    src.save(tmp)
    subprocess.run([CONVERT, tmp, *opts, path], check=True)
    os.remove(tmp)


def photo(w=W, h=H):
    """Smooth colour gradients with a little noise."""
    im = Image.new("RGB", (w, h))
    px = im.load()
    for y in range(h):
        for x in range(w):
            r = int(127 + 127 * math.sin(x / 7.0 + y / 11.0))
            g = int(255 * x / max(1, w - 1))
            b = int(255 * y / max(1, h - 1))
            n = rnd.randint(-12, 12)
            px[x, y] = tuple(max(0, min(255, v + n)) for v in (r, g, b))
    return im


def drawing(w=W, h=H):
    """Flat shapes on white."""
    im = Image.new("RGB", (w, h), "white")
    d = ImageDraw.Draw(im)
    d.rectangle([3, 2, w // 2, h // 2], fill=(200, 30, 40))
    d.ellipse([w // 3, h // 4, w - 3, h - 2], fill=(20, 90, 220), outline=(0, 0, 0))
    d.line([0, h - 1, w - 1, 0], fill=(10, 160, 40), width=2)
    return im


def bilevel(w, h, seed=1):
    """A black-and-white drawing with dithered parts, so runs of every length occur."""
    g = Image.new("L", (w, h), 255)
    d = ImageDraw.Draw(g)
    r = random.Random(seed)
    for _ in range(max(4, w * h // 900)):
        x0, y0 = r.randrange(w), r.randrange(h)
        d.rectangle([x0, y0, x0 + r.randrange(1, w // 2 + 2), y0 + r.randrange(1, h // 3 + 2)],
                    fill=r.choice([0, 60, 128, 200]))
    d.ellipse([w // 5, h // 5, w * 4 // 5, h * 4 // 5], outline=0)
    return g.convert("1")  # Floyd-Steinberg dither


# ---- GIF ----

def lzw_gif(indices, min_size):
    """Plain GIF LZW coder, used for the hand-built files."""
    clear, end = 1 << min_size, (1 << min_size) + 1
    codes = []
    table = {bytes([i]): i for i in range(clear)}
    nxt, width = end + 1, min_size + 1
    out_bits, nbits, data = 0, 0, bytearray()

    def emit(c):
        nonlocal out_bits, nbits
        out_bits |= c << nbits
        nbits += width
        while nbits >= 8:
            data.append(out_bits & 255)
            out_bits >>= 8
            nbits -= 8

    emit(clear)
    w = b""
    for i in indices:
        wc = w + bytes([i])
        if wc in table:
            w = wc
            continue
        emit(table[w])
        if nxt < 4096:
            table[wc] = nxt
            nxt += 1
            if nxt > (1 << width) and width < 12:
                width += 1
        else:
            emit(clear)
            table = {bytes([k]): k for k in range(clear)}
            nxt, width = end + 1, min_size + 1
        w = bytes([i])
    if w:
        emit(table[w])
    emit(end)
    if nbits:
        data.append(out_bits & 255)
    blocks = bytearray([min_size])
    for k in range(0, len(data), 255):
        chunk = data[k:k + 255]
        blocks += bytes([len(chunk)]) + chunk
    return bytes(blocks + b"\0")


def gif_file(screen, frames, global_table=None):
    """frames: (left, top, w, h, indices, local_table or None, transparent index or None)."""
    sw, sh = screen
    head = b"GIF89a" + struct.pack("<HH", sw, sh)
    if global_table:
        n = (len(global_table).bit_length() - 2)
        head += bytes([0x80 | n, 0, 0]) + b"".join(bytes(c) for c in global_table)
    else:
        head += bytes([0, 0, 0])
    body = b""
    for left, top, w, h, idx, local, trans in frames:
        if trans is not None:
            body += b"\x21\xF9\x04" + bytes([1]) + struct.pack("<H", 7) + bytes([trans, 0])
        packed = 0
        table = local or global_table
        if local:
            packed = 0x80 | (len(local).bit_length() - 2)
        body += b"\x2C" + struct.pack("<HHHH", left, top, w, h) + bytes([packed])
        if local:
            body += b"".join(bytes(c) for c in local)
        body += lzw_gif(idx, max(2, (len(table) - 1).bit_length()))
    return head + body + b";"


def make_gif():
    magick(photo(), out("gif", "photo256.gif"), "-colors", "256", "-interlace", "none")
    magick(photo(), out("gif", "photo_interlaced.gif"), "-colors", "200", "-interlace", "GIF")
    magick(drawing(), out("gif", "drawing16.gif"), "-colors", "16", "-interlace", "none")
    noise = Image.new("RGB", (80, 80))
    noise.putdata([(rnd.randrange(256), rnd.randrange(256), rnd.randrange(256)) for _ in range(6400)])
    magick(noise, out("gif", "noise.gif"), "-colors", "256", "+dither", "-interlace", "none")
    # Black then white: a 1-bit picture.
    bw = bilevel(W, H).load()
    idx = [1 if bw[x, y] else 0 for y in range(H) for x in range(W)]
    open(out("gif", "blackwhite.gif"), "wb").write(
        gif_file((W, H), [(0, 0, W, H, idx, None, None)], [(0, 0, 0), (255, 255, 255)]))
    # Two colours that are not black and white.
    two = [(200, 0, 0), (0, 0, 180)]
    idx = [1 if (x // 5 + y // 3) % 2 else 0 for y in range(H) for x in range(W)]
    open(out("gif", "twocolour.gif"), "wb").write(gif_file((W, H), [(0, 0, W, H, idx, None, None)], two))
    # Animation: the first frame is smaller than the screen and offset; a local table on frame 1.
    t4 = [(0, 0, 0), (255, 0, 0), (0, 255, 0), (0, 0, 255)]
    f0 = [(x + 2 * y) % 4 for y in range(11) for x in range(17)]
    f1 = [(x * y) % 4 for y in range(H) for x in range(W)]
    local = [(255, 255, 0), (0, 255, 255), (255, 0, 255), (9, 9, 9)]
    open(out("gif", "animated.gif"), "wb").write(
        gif_file((W, H), [(5, 3, 17, 11, f0, None, 3), (0, 0, W, H, f1, local, None)], t4))
    # Transparent index 1 (red) and a local colour table on the only frame.
    idx = [(x // 4) % 4 for y in range(H) for x in range(W)]
    open(out("gif", "transparent_local.gif"), "wb").write(
        gif_file((W, H), [(0, 0, W, H, idx, t4, 1)], None))
    for f in ["photo256", "photo_interlaced", "drawing16", "noise", "blackwhite", "twocolour",
              "animated", "transparent_local"]:
        oracle(out("gif", f + ".gif"))
    # The second frame as the image-index selector reads it.
    subprocess.run([CONVERT, out("gif", "animated.gif") + "[1]", "+repage", "-alpha", "off", "-depth", "8",
                    "ppm:" + out("gif", "animated_frame1.ppm")], check=True)


# ---- TIFF ----

def fax_tables():
    """The run-length code tables, read from the decoder's source."""
    src = open(os.path.join(HERE, "..", "..", "src", "imaging", "tiff_ccitt.cpp")).read()

    def table(name):
        body = re.search(r"const CodeText %s\[\] = \{(.*?)\};" % name, src, re.S).group(1)
        return {int(r): b for b, r in re.findall(r'\{"([01]+)", (\d+)\}', body)}
    ext = table("kExtended")
    white, black = table("kWhite"), table("kBlack")
    white.update(ext)
    black.update(ext)
    return white, black


def run_bits(run, table):
    bits = ""
    while run >= 2560:
        bits += table[2560]
        run -= 2560
    if run >= 64:
        bits += table[run // 64 * 64]
        run %= 64
    return bits + table[run]


def changes(row):
    """Positions where the colour changes, starting from white (0 = white, 1 = black)."""
    c, prev = [], 0
    for x, v in enumerate(row):
        if v != prev:
            c.append(x)
            prev = v
    return c


def code_1d(row, tables):
    bits, pos, colour, w = "", 0, 0, len(row)
    for ch in changes(row) + [w]:
        bits += run_bits(ch - pos, tables[colour])
        pos, colour = ch, 1 - colour
    if pos < w:
        bits += run_bits(w - pos, tables[colour])
    return bits


def code_2d(row, ref, tables):
    w = len(row)
    cur_c, ref_c = changes(row), changes(ref)

    def colour_at(c, x):  # colour of pixel x from a change list
        return sum(1 for p in c if p <= x) % 2 if x >= 0 else 0

    def next_change(c, a0, colour):
        # first change > a0 whose new colour is the opposite of `colour`
        for i, p in enumerate(c):
            if p > a0 and (i % 2 == 0) == (colour == 0):
                return p
        return w

    bits, a0, colour = "", -1, 0
    while a0 < w:
        a1 = next((p for p in cur_c if p > a0 or (a0 < 0 and p >= 0)), w)
        a2 = next((p for p in cur_c if p > a1), w)
        b1 = next_change(ref_c, a0, colour)
        b2 = next((p for p in ref_c if p > b1), w)
        if b2 < a1:
            bits += "0001"
            a0 = b2
        elif abs(a1 - b1) <= 3:
            bits += {0: "1", 1: "011", 2: "000011", 3: "0000011", -1: "010", -2: "000010", -3: "0000010"}[a1 - b1]
            a0, colour = a1, 1 - colour
        else:
            start = max(a0, 0)
            bits += "001" + run_bits(a1 - start, tables[colour]) + run_bits(a2 - a1, tables[1 - colour])
            a0 = a2
    return bits


def group3_2d(img):
    """Group 3 two-dimensional data: EOL before every row, then a tag bit (1: 1-D row, 0: 2-D row)."""
    tables = fax_tables()
    w, h = img.size
    px = img.load()
    rows = [[0 if px[x, y] else 1 for x in range(w)] for y in range(h)]
    bits, ref = "", [0] * w
    for y, row in enumerate(rows):
        bits += "000000000001"
        if y % 3 == 0:
            bits += "1" + code_1d(row, tables)
        else:
            bits += "0" + code_2d(row, ref, tables)
        ref = row
    bits += "000000000001" * 6
    bits += "0" * (-len(bits) % 8)
    return bytes(int(bits[i:i + 8], 2) for i in range(0, len(bits), 8))


def tiff_bytes(w, h, entries, strips, big=False):
    """A one-page TIFF from (tag, type, values) entries and strip data."""
    e = ">" if big else "<"
    offs, data = [], b""
    base = 8
    for s in strips:
        offs.append(base + len(data))
        data += s
        if len(data) % 2:
            data += b"\0"
    entries = list(entries) + [(273, 4, offs), (279, 4, [len(s) for s in strips])]
    entries.sort()
    ifd_at = base + len(data)
    extra_at = ifd_at + 2 + 12 * len(entries) + 4
    ifd, extra = struct.pack(e + "H", len(entries)), b""
    sizes = {3: "H", 4: "I", 5: "II"}
    for tag, typ, vals in entries:
        if typ == 5:
            raw = b"".join(struct.pack(e + "II", *v) for v in vals)
        else:
            raw = b"".join(struct.pack(e + sizes[typ], v) for v in vals)
        count = len(vals)
        if len(raw) <= 4:
            field = raw + b"\0" * (4 - len(raw))
        else:
            field = struct.pack(e + "I", extra_at + len(extra))
            extra += raw + (b"\0" if len(raw) % 2 else b"")
        ifd += struct.pack(e + "HHI", tag, typ, count) + field
    ifd += struct.pack(e + "I", 0)
    head = (b"MM" if big else b"II") + struct.pack(e + "HI", 42, ifd_at)
    return head + data + ifd + extra


def palette1():
    """A 1-bit palette picture (red and blue): coloured through its map, not as black and white."""
    bw = bilevel(W, H, seed=7).load()
    rb = (W + 7) // 8
    raw = bytearray(rb * H)
    for y in range(H):
        for x in range(W):
            if bw[x, y]:
                raw[y * rb + x // 8] |= 0x80 >> (x % 8)
    cmap = [0xFFFF, 0x0000, 0x0000, 0x0000, 0x0000, 0xFFFF]  # red, blue
    ent = [(256, 4, [W]), (257, 4, [H]), (258, 3, [1]), (259, 3, [1]), (262, 3, [3]), (277, 3, [1]),
           (278, 4, [H]), (320, 3, cmap)]
    open(out("tiff", "palette1.tif"), "wb").write(tiff_bytes(W, H, ent, [bytes(raw)]))
    oracle(out("tiff", "palette1.tif"))


def make_tiff():
    p, d = photo(), drawing()
    cases = {
        "rgb_none": (p, ["-compress", "none"]),
        "rgb_lzw": (p, ["-compress", "lzw", "-define", "tiff:predictor=1"]),
        "rgb_lzw_predictor": (p, ["-compress", "lzw", "-define", "tiff:predictor=2"]),
        "rgb_packbits_strips": (d, ["-compress", "rle", "-define", "tiff:rows-per-strip=4"]),
        "rgba_lzw": (p.convert("RGBA"), ["-compress", "lzw", "-alpha", "on", "-define", "tiff:alpha=unassociated"]),
        "rgb_planar": (p, ["-compress", "lzw", "-interlace", "plane", "-define", "tiff:rows-per-strip=7"]),
        "rgb_bigendian": (p, ["-compress", "lzw", "-endian", "MSB", "-define", "tiff:predictor=2"]),
        "palette8": (p, ["-compress", "lzw", "-colors", "200", "-type", "palette"]),
        "palette4": (d, ["-compress", "rle", "-colors", "16", "-type", "palette", "-depth", "4"]),
        "grey8": (p, ["-compress", "lzw", "-colorspace", "gray", "-type", "grayscale"]),
        "grey8_miniswhite": (p, ["-compress", "none", "-colorspace", "gray", "-type", "grayscale",
                                 "-define", "tiff:photometric=min-is-white"]),
        "grey4": (p, ["-compress", "none", "-colorspace", "gray", "-type", "grayscale", "-depth", "4"]),
        "grey16": (p, ["-compress", "none", "-colorspace", "gray", "-type", "grayscale", "-depth", "16"]),
        "cmyk": (d, ["-compress", "lzw", "-colorspace", "cmyk"]),
        "lab": (p, ["-compress", "none", "-colorspace", "Lab"]),
    }
    for name, (img, opts) in cases.items():
        magick(img, out("tiff", name + ".tif"), *opts)
    bw, wide = bilevel(203, 61), bilevel(2650, 4, seed=3)
    fax = {
        "bw_none": (bw, ["-compress", "none"]),
        "bw_miniswhite_packbits": (bw, ["-compress", "rle", "-define", "tiff:photometric=min-is-white"]),
        "bw_lzw": (bw, ["-compress", "lzw"]),
        "bw_g3": (bw, ["-compress", "fax"]),
        "bw_g4": (bw, ["-compress", "group4"]),
        "bw_g4_lsb": (bw, ["-compress", "group4", "-define", "tiff:fill-order=lsb", "-define", "tiff:rows-per-strip=9"]),
        "bw_g4_minisblack": (bw, ["-compress", "group4", "-define", "tiff:photometric=min-is-black"]),
        "wide_g4": (wide, ["-compress", "group4"]),
        "wide_g3": (wide, ["-compress", "fax"]),
    }
    for name, (img, opts) in fax.items():
        magick(img, out("tiff", name + ".tif"), "-type", "bilevel", "-depth", "1", *opts)
    # The other polarity for uncompressed and fax data.
    set_tag(out("tiff", "bw_miniswhite_packbits.tif"), 262, 0)
    set_tag(out("tiff", "grey8_miniswhite.tif"), 262, 0)
    set_tag(out("tiff", "bw_g4_minisblack.tif"), 262, 1)
    # Group 3 two-dimensional (ImageMagick writes only one-dimensional Group 3).
    for name, img in (("bw_g3_2d", bw), ("wide_g3_2d", wide)):
        data = group3_2d(img)
        w, h = img.size
        ent = [(256, 4, [w]), (257, 4, [h]), (258, 3, [1]), (259, 3, [3]), (262, 3, [0]),
               (277, 3, [1]), (278, 4, [h]), (292, 4, [1])]
        open(out("tiff", name + ".tif"), "wb").write(tiff_bytes(w, h, ent, [data], big=(name == "bw_g3_2d")))
    # Modified Huffman: one-dimensional rows, each starting on a byte boundary, no EOL codes.
    tables = fax_tables()
    bpx = bw.load()
    bits = ""
    for y in range(bw.size[1]):
        bits += code_1d([0 if bpx[x, y] else 1 for x in range(bw.size[0])], tables)
        bits += "0" * (-len(bits) % 8)
    data = bytes(int(bits[i:i + 8], 2) for i in range(0, len(bits), 8))
    w, h = bw.size
    ent = [(256, 4, [w]), (257, 4, [h]), (258, 3, [1]), (259, 3, [2]), (262, 3, [0]), (277, 3, [1]),
           (278, 4, [h])]
    open(out("tiff", "bw_huffman.tif"), "wb").write(tiff_bytes(w, h, ent, [data]))
    palette1()
    # 5-5-5 packed RGB in one 16-bit sample.
    px = p.load()
    raw = b"".join(struct.pack("<H", (px[x, y][0] >> 3) << 10 | (px[x, y][1] >> 3) << 5 | px[x, y][2] >> 3)
                   for y in range(H) for x in range(W))
    ent = [(256, 4, [W]), (257, 4, [H]), (258, 3, [16]), (259, 3, [1]), (262, 3, [2]), (277, 3, [1]),
           (278, 4, [H])]
    open(out("tiff", "rgb555.tif"), "wb").write(tiff_bytes(W, H, ent, [raw]))
    q = Image.new("RGB", (W, H))
    q.putdata([((v >> 10 & 31) * 8, (v >> 5 & 31) * 8, (v & 31) * 8)
               for v in struct.unpack("<%dH" % (W * H), raw)])
    q.save(out("tiff", "rgb555.ppm"))
    # Two pages; a tiled picture.
    tmp = [out("tiff", "page%d.png" % i) for i in (0, 1)]
    p.save(tmp[0])
    d.save(tmp[1])
    subprocess.run([CONVERT, *tmp, "-compress", "lzw", out("tiff", "twopages.tif")], check=True)
    for t in tmp:
        os.remove(t)
    lab_formula(out("tiff", "lab.tif"))
    magick(p, out("tiff", "tiled.tif"), "-compress", "lzw", "-define", "tiff:tile-geometry=16x16")
    for f in sorted(os.listdir(os.path.join(DATA, "tiff"))):
        if f.endswith(".tif") and f not in ("tiled.tif", "rgb555.tif"):
            oracle(out("tiff", f))
    subprocess.run([CONVERT, out("tiff", "twopages.tif") + "[1]", "-depth", "8",
                    "ppm:" + out("tiff", "twopages_page1.ppm")], check=True)


def lab_formula(path):
    """The reader's own CIELab conversion of an uncompressed 8-bit Lab TIFF, written as PPM: the
    approximate matrix and square-root curve differ from ImageMagick's colour management."""
    d = open(path, "rb").read()
    off = struct.unpack("<I", d[4:8])[0]
    tags = {}
    for i in range(struct.unpack("<H", d[off:off + 2])[0]):
        t, ty, c, v = struct.unpack("<HHII", d[off + 2 + 12 * i:off + 14 + 12 * i])
        tags[t] = v
    raw = d[tags[273]:tags[273] + W * H * 3]

    def ch(v):
        return 0 if v <= 0 else 255 if v >= 1 else min(255, round(math.sqrt(v) * 256))

    px = []
    for i in range(W * H):
        L, a, b = raw[3 * i], raw[3 * i + 1], raw[3 * i + 2]
        a, b = (a - 256 if a > 127 else a), (b - 256 if b > 127 else b)
        a, b = (128 if a == -128 else a), (128 if b == -128 else b)
        Ls, As, Bs = L / 255 * 100, (a + 127) / 255 * 200 - 100, (b + 127) / 255 * 200 - 100
        fy = (Ls + 16) / 116
        fx, fz = fy + As / 500, fy - Bs / 200
        if Ls >= 7.9996:
            X, Y, Z = fx ** 3, fy ** 3, fz ** 3
        else:
            h = Ls / 903.3
            X, Y, Z = h + As / 3893.5, h, h - Bs / 1557.4
        px.append((ch(2.69 * X - 1.276 * Y - 0.414 * Z), ch(-1.022 * X + 1.978 * Y + 0.044 * Z),
                   ch(0.061 * X - 0.224 * Y + 1.163 * Z)))
    im = Image.new("RGB", (W, H))
    im.putdata(px)
    im.save(os.path.splitext(path)[0] + "_formula.ppm")


# ---- PCX ----

def pcx_rle(data, runs_across_lines=False):
    """PCX run-length coding of a whole byte stream (runs may cross line ends when asked)."""
    out_, i = bytearray(), 0
    while i < len(data):
        j = i
        while j < len(data) and data[j] == data[i] and j - i < 63:
            j += 1
        n = j - i
        if n > 1 or data[i] >= 0xC0:
            out_ += bytes([0xC0 | n, data[i]])
        else:
            out_.append(data[i])
        i = j
    return bytes(out_)


def pcx_file(w, h, bits, planes, bpl, lines, palette16=b"", tail=b"", rle=True, dpi=(72, 72)):
    head = bytearray(128)
    head[0:4] = bytes([10, 5, 1 if rle else 0, bits])
    head[4:12] = struct.pack("<HHHH", 3, 7, 3 + w - 1, 7 + h - 1)
    head[12:16] = struct.pack("<HH", *dpi)
    head[16:16 + len(palette16)] = palette16
    head[65] = planes
    head[66:68] = struct.pack("<H", bpl)
    head[68:70] = struct.pack("<H", 1)
    body = pcx_rle(b"".join(lines)) if rle else b"".join(lines)
    return bytes(head) + body + tail


def make_pcx():
    p, d = photo(), drawing()
    p.save(out("pcx", "rgb.pcx"))
    d.quantize(colors=64).save(out("pcx", "palette8.pcx"))
    bilevel(W, H).save(out("pcx", "mono.pcx"))
    magick(p, out("pcx", "rgb_magick.pcx"))
    # 1 plane of 4 bits and 4 planes of 1 bit through the 16-colour header palette.
    pal = [(17 * i, 255 - 13 * i, (97 * i) % 256) for i in range(16)]
    pal16 = b"".join(bytes(c) for c in pal)
    idx = [[(x // 3 + y // 2 * 5) % 16 for x in range(W)] for y in range(H)]
    bpl4 = (W * 4 + 7) // 8 + 1  # an odd width padded to an even count, plus one spare byte
    lines = []
    for row in idx:
        b = bytearray(bpl4)
        for x, v in enumerate(row):
            b[x // 2] |= v << (0 if x % 2 else 4)
        lines.append(bytes(b))
    open(out("pcx", "nibble16.pcx"), "wb").write(pcx_file(W, H, 4, 1, bpl4, lines, pal16))
    bpl1 = (W + 7) // 8 + 1
    lines = []
    for row in idx:
        for plane in range(4):
            b = bytearray(bpl1)
            for x, v in enumerate(row):
                if v >> plane & 1:
                    b[x // 8] |= 0x80 >> (x % 8)
            lines.append(bytes(b))
    open(out("pcx", "planar16.pcx"), "wb").write(pcx_file(W, H, 1, 4, bpl1, lines, pal16))
    # Runs that go on from one line into the next: rows of a single grey level, 8-bit palette.
    grey = b"".join(bytes([i, i, i]) for i in range(256))
    lines = [bytes([(y // 2) * 40] * 30) for y in range(12)]
    open(out("pcx", "runon.pcx"), "wb").write(pcx_file(30, 12, 8, 1, 30, lines, tail=b"\x0c" + grey))
    # Uncompressed lines, 3 planes.
    px = d.load()
    lines = []
    for y in range(H):
        for c in range(3):
            lines.append(bytes(px[x, y][c] for x in range(W)) + b"\0")
    open(out("pcx", "rgb_plain.pcx"), "wb").write(pcx_file(W, H, 8, 3, W + 1, lines, rle=False))
    for f in ["rgb", "palette8", "rgb_magick", "nibble16", "planar16", "runon", "rgb_plain"]:
        oracle(out("pcx", f + ".pcx"))
    # ImageMagick colours 1-bit PCX through the header palette (Pillow's is all black there);
    # the bits as stored, 1 white, are Pillow's reading.
    Image.open(out("pcx", "mono.pcx")).save(out("pcx", "mono.pbm"))


if __name__ == "__main__":
    which = sys.argv[1:] or ["gif", "tiff", "pcx"]
    for k in which:
        {"gif": make_gif, "tiff": make_tiff, "pcx": make_pcx}[k]()
