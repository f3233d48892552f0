#!/usr/bin/python3
"""Writes the BMP, icon, JPEG and PNG test pictures under tests/imaging/data/{bmp,ico,jpeg,png}/ and,
next to each, the pixels as a decoder we did not write delivers them:
  NAME.ppm  colour (binary P6), NAME.pgm  alpha (binary P5, only where the picture keeps alpha).
Oracles: Pillow (libjpeg-turbo, zlib) and ImageMagick; the CMYK JPEG oracle applies the
R = C*K/255 rule to Pillow's stored CMYK samples; icon oracles come from Pillow's icon reader.

Run once with Debian's python3 (python3-pil) and ImageMagick:
  tests/imaging/make_bmp_ico_jpeg_png_fixtures.py
The outputs are committed; the tests only read them.
"""
import io
import os
import random
import struct
import subprocess

from PIL import Image, ImageDraw, PngImagePlugin

HERE = os.path.dirname(os.path.abspath(__file__))
DATA = os.path.join(HERE, "data")
CONVERT = "/usr/bin/convert"
W, H = 37, 21
rnd = random.Random(11)


def out(kind, name):
    d = os.path.join(DATA, kind)
    os.makedirs(d, exist_ok=True)
    return os.path.join(d, name)


def picture(w=W, h=H, alpha=False):
    """Gradient with a few shapes and noise: every row and column differs."""
    im = Image.new("RGBA" if alpha else "RGB", (w, h))
    px = im.load()
    for y in range(h):
        for x in range(w):
            c = ((x * 255) // max(1, w - 1), (y * 255) // max(1, h - 1), rnd.randrange(256))
            if alpha:
                c = c + ((x * 7 + y * 13) % 256,)
            px[x, y] = c
    d = ImageDraw.Draw(im)
    d.ellipse((3, 2, w // 2, h - 3), fill=(250, 20, 30, 255) if alpha else (250, 20, 30))
    return im


def oracle(path, im, with_alpha):
    base = os.path.splitext(path)[0]
    im.convert("RGB").save(base + ".ppm")
    if with_alpha:
        im.getchannel("A").save(base + ".pgm")


def oracle_from_file(path, with_alpha=False):
    im = Image.open(path)
    im.load()
    if with_alpha:
        oracle(path, im.convert("RGBA"), True)
    else:
        oracle(path, im.convert("RGB"), False)


def magick(src, dst, *args):
    subprocess.run([CONVERT, src, *args, dst], check=True)


# ---------------------------------------------------------------------------------------- BMP
def make_bmp():
    rgb = picture()
    tmp = out("bmp", "_src.png")
    rgb.save(tmp)
    pal = rgb.quantize(colors=200)
    pal16 = rgb.quantize(colors=16)
    bw = rgb.convert("1")
    cases = {
        "rgb24.bmp": lambda p: rgb.save(p),
        "pal8.bmp": lambda p: pal.save(p),
        "pal4.bmp": lambda p: magick(out("bmp", "_pal16.png"), "BMP3:" + p, "-type", "Palette"),
        "mono.bmp": lambda p: bw.save(p),
        "rle8.bmp": lambda p: magick(out("bmp", "_pal.png"), "BMP3:" + p, "-compress", "RLE"),
        "core12.bmp": lambda p: magick(out("bmp", "_pal.png"), "BMP2:" + p),
        "v5_24.bmp": lambda p: magick(tmp, "BMP:" + p, "-type", "TrueColor"),
        "rgb565.bmp": lambda p: magick(tmp, "BMP:" + p, "-define", "bmp:subtype=RGB565"),
        "rgb555.bmp": lambda p: magick(tmp, "BMP:" + p, "-define", "bmp:subtype=RGB555"),
    }
    pal.save(out("bmp", "_pal.png"))
    pal16.save(out("bmp", "_pal16.png"))
    for name, make in cases.items():
        p = out("bmp", name)
        make(p)
        oracle_from_file(p)
    # 32 bits with an alpha byte: the reader ignores it, so the oracle is the colour only.
    rgba = picture(alpha=True)
    p = out("bmp", "argb32.bmp")
    rows = b""
    px = rgba.load()
    for y in range(H - 1, -1, -1):
        rows += b"".join(bytes((px[x, y][2], px[x, y][1], px[x, y][0], px[x, y][3])) for x in range(W))
    hdr = struct.pack("<IiiHHIIiiII", 40, W, H, 1, 32, 0, len(rows), 2835, 2835, 0, 0)
    open(p, "wb").write(b"BM" + struct.pack("<IHHI", 14 + 40 + len(rows), 0, 0, 54) + hdr + rows)
    oracle(p, rgba.convert("RGB"), False)
    # The same with a v5 header and bit fields, written by ImageMagick.
    magick_src = out("bmp", "_rgba.png")
    rgba.save(magick_src)
    p = out("bmp", "argb32_v5.bmp")
    magick(magick_src, "BMP:" + p)
    oracle_from_file(p)
    for f in ("_src.png", "_pal.png", "_pal16.png", "_rgba.png"):
        os.remove(out("bmp", f))


# ---------------------------------------------------------------------------------------- ICO
def dib_entry(im, bits, mask, palette=None):
    """A BMP-style icon image: header with doubled height, palette, colour rows, AND mask rows."""
    w, h = im.size
    stride = ((w * bits + 31) // 32) * 4
    mstride = ((w + 31) // 32) * 4
    ncol = (1 << bits) if bits <= 8 else 0
    hdr = struct.pack("<IiiHHIIiiII", 40, w, h * 2, 1, bits, 0, 0, 0, 0, 0, 0)
    body = bytearray()
    for c in (palette or [])[:ncol]:
        body += bytes((c[2], c[1], c[0], 0))
    body += bytes(4 * (ncol - len(palette or []))) if ncol else b""
    px = im.load()
    for y in range(h - 1, -1, -1):
        row = bytearray()
        if bits == 32:
            for x in range(w):
                r, g, b, a = px[x, y]
                row += bytes((b, g, r, a))
        elif bits == 24:
            for x in range(w):
                r, g, b = px[x, y][:3]
                row += bytes((b, g, r))
        else:
            acc, n = 0, 0
            for x in range(w):
                acc = (acc << bits) | px[x, y]
                n += bits
                if n == 8:
                    row.append(acc)
                    acc, n = 0, 0
            if n:
                row.append(acc << (8 - n))
        row += bytes(stride - len(row))
        body += row
    for y in range(h - 1, -1, -1):
        row = bytearray(mstride)
        for x in range(w):
            if mask(x, y):
                row[x >> 3] |= 0x80 >> (x & 7)
        body += row
    return hdr + body


def ico_file(entries):
    """entries: (width, height, colour count, bits, data)."""
    head = struct.pack("<HHH", 0, 1, len(entries))
    offset = 6 + 16 * len(entries)
    dirs, datas = b"", b""
    for w, h, colors, bits, data in entries:
        dirs += struct.pack("<BBBBHHII", w % 256, h % 256, colors, 0, 1, bits, len(data), offset + len(datas))
        datas += data
    return head + dirs + datas


def make_ico():
    def ring(x, y, w=32, h=32):
        return (x - w / 2) ** 2 + (y - h / 2) ** 2 > (w / 2 - 1) ** 2

    # 32-bit with alpha, 16 and 32 pixels; the 32 x 32 entry must be chosen.
    big = picture(32, 32, alpha=True)
    small = Image.new("RGBA", (16, 16), (0, 0, 255, 255))
    data = ico_file([(16, 16, 0, 32, dib_entry(small, 32, lambda x, y: False)),
                     (32, 32, 0, 32, dib_entry(big, 32, lambda x, y: big.load()[x, y][3] == 0)),
                     (48, 48, 0, 32, dib_entry(Image.new("RGBA", (48, 48), (0, 255, 0, 255)), 32, lambda x, y: False))])
    p = out("ico", "argb32_three_sizes.ico")
    open(p, "wb").write(data)
    oracle(p, big, True)

    # 8-bit palette icon with a round mask: masked pixels are white and transparent.
    q = picture(32, 32).quantize(colors=256)
    palette = [tuple(q.getpalette()[3 * i:3 * i + 3]) for i in range(256)]
    data = ico_file([(32, 32, 0, 8, dib_entry(q, 8, ring, palette))])
    p = out("ico", "pal8_masked.ico")
    open(p, "wb").write(data)
    im = Image.open(io.BytesIO(data))
    im.load()
    rgba = im.convert("RGBA")
    px = rgba.load()
    for y in range(32):
        for x in range(32):
            if px[x, y][3] == 0:
                px[x, y] = (255, 255, 255, 0)
    oracle(p, rgba, True)

    # 4-bit icon.
    q4 = picture(32, 32).quantize(colors=16)
    pal4 = [tuple(q4.getpalette()[3 * i:3 * i + 3]) for i in range(16)]
    data = ico_file([(32, 32, 16, 4, dib_entry(q4, 4, lambda x, y: x < 4, pal4))])
    p = out("ico", "pal4_masked.ico")
    open(p, "wb").write(data)
    im = Image.open(io.BytesIO(data))
    im.load()
    rgba = im.convert("RGBA")
    px = rgba.load()
    for y in range(32):
        for x in range(32):
            if px[x, y][3] == 0:
                px[x, y] = (255, 255, 255, 0)
    oracle(p, rgba, True)

    # 24-bit icon: the mask is not read, everything opaque.
    rgb = picture(32, 32)
    data = ico_file([(32, 32, 0, 24, dib_entry(rgb, 24, lambda x, y: x < 3))])
    p = out("ico", "rgb24.ico")
    open(p, "wb").write(data)
    oracle(p, rgb, False)

    # 1-bit icon with the four mask cases (colour bit x mask bit), checked pixel by pixel in the tests.
    mono = Image.new("P", (32, 32))
    mp = mono.load()
    for y in range(32):
        for x in range(32):
            mp[x, y] = (x // 8) & 1
    data = ico_file([(32, 32, 2, 1, dib_entry(mono, 1, lambda x, y: (x // 16) & 1, [(0, 0, 0), (255, 255, 255)]))])
    open(out("ico", "mono_masked.ico"), "wb").write(data)


# ---------------------------------------------------------------------------------------- JPEG
def make_jpeg():
    rgb = picture(W, H)
    for name, im, kw in (("rgb_q90.jpg", rgb, dict(quality=90)),
                         ("rgb_420.jpg", rgb, dict(quality=75, subsampling=2)),
                         ("progressive.jpg", rgb, dict(quality=80, progressive=True)),
                         ("grey.jpg", rgb.convert("L"), dict(quality=85, dpi=(150, 150)))):
        p = out("jpeg", name)
        im.save(p, **kw)
        oracle_from_file(p)
    # CMYK (Adobe, inverted samples) written by ImageMagick.
    src = out("jpeg", "_src.png")
    rgb.save(src)
    p = out("jpeg", "cmyk.jpg")
    magick(src, p, "-colorspace", "CMYK", "-quality", "92")
    os.remove(src)
    im = Image.open(p)
    im.load()
    assert im.mode == "CMYK"
    # Pillow un-inverts Adobe CMYK; the stored samples are 255 - its values.
    res = Image.new("RGB", im.size)
    sp, dp = im.load(), res.load()
    for y in range(im.size[1]):
        for x in range(im.size[0]):
            c, m, ye, k = (255 - v for v in sp[x, y])
            dp[x, y] = (c * k // 255, m * k // 255, ye * k // 255)
    oracle(p, res, False)


# ---------------------------------------------------------------------------------------- PNG
def make_png():
    rgb = picture()
    rgba = picture(alpha=True)
    opaque = rgba.copy()
    opaque.putalpha(255)
    one_below = opaque.copy()
    one_below.putpixel((5, 4), (10, 20, 30, 254))
    info = PngImagePlugin.PngInfo()
    info.add_text("Title", "Carta de colores")
    info.add_text("Author", "RIVaze")
    cases = [
        ("rgb.png", rgb, {}, False),
        ("rgba.png", rgba, {}, True),
        ("rgba_opaque.png", opaque, {}, False),
        ("rgba_one_254.png", one_below, {}, True),
        ("grey8.png", rgb.convert("L"), {}, False),
        ("grey_alpha.png", rgba.convert("LA"), {}, True),
        ("pal8.png", rgb.quantize(colors=100), {}, False),
        ("pal4.png", rgb.quantize(colors=16), dict(bits=4), False),
        ("text.png", rgb, dict(pnginfo=info, dpi=(200, 200)), False),
    ]
    for name, im, kw, keeps_alpha in cases:
        p = out("png", name)
        im.save(p, **kw)
        oracle_from_file(p, keeps_alpha)
    # Palette with a tRNS chunk: loads without alpha; oracle is the palette colours.
    pt = rgb.quantize(colors=50)
    p = out("png", "pal_trns.png")
    pt.save(p, transparency=3)
    oracle(p, Image.open(p).convert("RGB"), False)
    # 1-bit greyscale and a two-colour black/white palette.
    p = out("png", "mono.png")
    rgb.convert("1").save(p)
    oracle_from_file(p)
    # 16 bits per sample, interlaced, written by ImageMagick; oracle = ImageMagick's 8-bit values.
    src = out("png", "_src.png")
    rgba.save(src)
    for name, args in (("rgba16.png", ["-depth", "16"]), ("rgb_interlaced.png", ["-alpha", "off", "-interlace", "PNG"]),
                       ("grey16.png", ["-colorspace", "Gray", "-alpha", "off", "-depth", "16"])):
        p = out("png", name)
        magick(src, "PNG64:" + p if name == "rgba16.png" else p, *args)
        base = os.path.splitext(p)[0]
        subprocess.run([CONVERT, p, "-alpha", "off", "-depth", "8", base + ".ppm"], check=True)
        if name == "rgba16.png":
            subprocess.run([CONVERT, p, "-alpha", "extract", "-depth", "8", base + ".pgm"], check=True)
    os.remove(src)
    # Greyscale 16 bits: the oracle rounds Pillow's 16-bit samples (v * 255 / 65535).
    p = out("png", "grey16.png")
    g = Image.open(p)
    g.load()
    res = Image.new("RGB", g.size)
    gp, rp = g.load(), res.load()
    for y in range(g.size[1]):
        for x in range(g.size[0]):
            v = (gp[x, y] * 255 + 32767) // 65535
            rp[x, y] = (v, v, v)
    oracle(p, res, False)


if __name__ == "__main__":
    make_bmp()
    make_ico()
    make_jpeg()
    make_png()
