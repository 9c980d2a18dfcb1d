#!/usr/bin/python3
"""The text + QR labels inkless-label makes, drawn another way for the benchmarks to compare:
Debian's Pillow and python3-qrcode, 50 x 30 mm at 203 dpi as inkless-label makes them for a
b21 (384 x 240 dots: its printhead's 48 mm across), the QR code at the left with whole pixels a
module, the text beside it at the largest size that fits, written as 1-bit PNG files. It reads
nothing back.

    pillow_labels.py DATA TEXT OUT.png         one label
    pillow_labels.py --csv FILE OUT_DIR        one a row of a CSV file of n,name: the data
                                               https://example.org/box/{n}, the text {name},
                                               written as OUT_DIR/label-001.png, ...
"""
import csv
import os
import sys

import qrcode
from PIL import Image, ImageDraw, ImageFont

WIDTH, HEIGHT, MARGIN, GAP = 384, 240, 8, 16  # a b21's 50 x 30 mm label
FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"


def label(data, text, out):
    qr = qrcode.QRCode(border=4, box_size=1)
    qr.add_data(data)
    qr.make(fit=True)
    code = qr.make_image().get_image().convert("L")
    module = (HEIGHT - 2 * MARGIN) // code.size[1]
    code = code.resize((code.size[0] * module, code.size[1] * module), Image.NEAREST)
    picture = Image.new("L", (WIDTH, HEIGHT), 255)
    picture.paste(code, (MARGIN, (HEIGHT - code.size[1]) // 2))
    room_w = WIDTH - 2 * MARGIN - GAP - code.size[0]
    room_h = HEIGHT - 2 * MARGIN
    size = 8
    while True:  # the largest size that fits
        font = ImageFont.truetype(FONT, size + 1)
        l, t, r, b = font.getbbox(text)
        if r - l > room_w or b - t > room_h:
            break
        size += 1
    font = ImageFont.truetype(FONT, size)
    draw = ImageDraw.Draw(picture)
    draw.fontmode = "1"  # no grey edges
    l, t, r, b = font.getbbox(text)
    x = MARGIN + code.size[0] + GAP + (room_w - (r - l)) // 2 - l
    draw.text((x, (HEIGHT - (b - t)) // 2 - t), text, font=font, fill=0)
    picture.convert("1", dither=Image.NONE).save(out, dpi=(203, 203))


if sys.argv[1] == "--csv":
    with open(sys.argv[2], newline="") as rows:
        for i, row in enumerate(csv.DictReader(rows), 1):
            label("https://example.org/box/" + row["n"], row["name"],
                  os.path.join(sys.argv[3], "label-%03d.png" % i))
else:
    label(*sys.argv[1:4])
