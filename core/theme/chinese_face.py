#!/usr/bin/env python3
"""Builds the app's own Chinese face: a small cut of the system's Noto Sans
CJK SC holding only what the app's texts show, under the family NotoSansSC.

usage: chinese_face.py characters SOURCE_LIST OUT
         writes the characters the sources listed in SOURCE_LIST (one path a
         line) use, beside the ranges every text may need; OUT is left alone
         when it would not change, so the faces are only cut again when a
         text brings a new character.
       chinese_face.py cut COLLECTION STYLE CHARACTERS OUT
         cuts the SC face of the font collection COLLECTION down to the
         characters in CHARACTERS, names it NotoSansSC STYLE (Regular or
         Bold) and writes it with TrueType outlines.

Characters the faces lack (a line's name or a message from the service)
still show: the text styles name the system's Noto Sans CJK SC after
NotoSansSC.
"""
import os
import sys

FAMILY = "NotoSansSC"

# Printable ASCII, Latin-1, General Punctuation, CJK Symbols and
# Punctuation, and the full-width forms: any text, also one from the
# service, may use them in the middle of the app's own words.
RANGES = [(0x20, 0x7E), (0xA0, 0xFF), (0x2000, 0x206F), (0x3000, 0x303F), (0xFF00, 0xFFEF)]


def wanted(ch):
    code = ord(ch)
    # Below ASCII's printable range nothing is drawn; the private use area
    # holds the icon face's glyphs, never Chinese text.
    return code > 0x7E and not 0xE000 <= code <= 0xF8FF and ch.isprintable()


def characters(source_list, out):
    found = set()
    for start, end in RANGES:
        found.update(chr(c) for c in range(start, end + 1))
    with open(source_list, encoding="utf-8") as listing:
        for path in filter(None, (line.strip() for line in listing)):
            with open(path, encoding="utf-8") as source:
                found.update(ch for ch in source.read() if wanted(ch))
    text = "".join(sorted(found)) + "\n"
    if os.path.exists(out):
        with open(out, encoding="utf-8") as old:
            if old.read() == text:
                return
    with open(out + ".tmp", "w", encoding="utf-8") as new:
        new.write(text)
    os.replace(out + ".tmp", out)


def sc_face_index(collection_path):
    from fontTools.ttLib import TTCollection

    collection = TTCollection(collection_path, lazy=True)
    for index, face in enumerate(collection.fonts):
        if face["name"].getDebugName(1) == "Noto Sans CJK SC":
            return index
    sys.exit(f"chinese_face.py: no Noto Sans CJK SC face in {collection_path}")


def rename(font, style):
    postscript = f"{FAMILY}-{style}"
    full = FAMILY if style == "Regular" else f"{FAMILY} {style}"
    names = font["name"]
    # Regular and Bold are a style-linked pair under one family, so the
    # typographic family and style (16, 17) would only repeat 1 and 2.
    names.names = [record for record in names.names if record.nameID not in (16, 17)]
    for record in names.names:
        text = {1: FAMILY, 2: style, 3: postscript, 4: full, 6: postscript}.get(record.nameID)
        if text is not None:
            record.string = text
    cff = font["CFF "].cff
    cff.fontNames = [postscript]
    top = cff.topDictIndex[0]
    for key, text in (("FamilyName", FAMILY), ("FullName", full)):
        if hasattr(top, key):
            setattr(top, key, text)


def to_truetype(font):
    """Gives the face TrueType outlines in place of its CFF charstrings.

    FreeType draws a glyph from its outline at every size it is first shown
    at; a Chinese glyph's charstrings (strokes built from subroutines) take it
    five times the work of the same glyph's quadratic contours. The contours
    follow the cubic ones within a font unit (a thousandth of the size), which
    no size the app draws at can show; the face has no hints to keep, as the
    text styles ask for none."""
    from fontTools.pens.cu2quPen import Cu2QuPen
    from fontTools.pens.ttGlyphPen import TTGlyphPen
    from fontTools.ttLib import newTable

    order = font.getGlyphOrder()
    outlines = font.getGlyphSet()
    glyf = newTable("glyf")
    glyf.glyphOrder = order
    glyf.glyphs = {}
    for name in order:
        pen = TTGlyphPen(outlines)
        # CFF contours run counter-clockwise, TrueType ones clockwise.
        outlines[name].draw(Cu2QuPen(pen, 1.0, reverse_direction=True))
        glyf.glyphs[name] = pen.glyph()
    font["loca"] = newTable("loca")
    font["glyf"] = glyf
    del font["CFF "]
    glyf.compile(font)
    # A TrueType glyph's left side bearing is where its contours begin.
    metrics = font["hmtx"].metrics
    for name in order:
        metrics[name] = (metrics[name][0], getattr(glyf.glyphs[name], "xMin", 0))
    font["head"].glyphDataFormat = 0
    maxp = newTable("maxp")
    maxp.tableVersion = 0x00010000
    maxp.numGlyphs = len(order)
    maxp.maxZones = 1
    for field in ("maxTwilightPoints", "maxStorage", "maxFunctionDefs", "maxInstructionDefs",
                  "maxStackElements", "maxSizeOfInstructions", "maxComponentElements"):
        setattr(maxp, field, 0)
    font["maxp"] = maxp
    # No glyph names: nothing that lays out or draws the text reads them.
    post = font["post"]
    post.formatType = 3.0
    post.extraNames = []
    post.mapping = {}
    font.sfntVersion = "\000\001\000\000"


def cut(collection_path, style, characters_path, out):
    from fontTools import subset
    from fontTools.ttLib import TTFont

    with open(characters_path, encoding="utf-8") as listing:
        text = listing.read().strip("\n")
    options = subset.Options()
    options.font_number = sc_face_index(collection_path)
    # The app's text is laid out horizontally only. The other features the
    # toolkit applies by default (kerning, the SC forms of 'locl',
    # ligatures) stay; keeping every feature would add the alternates the
    # toolkit never asks for (a seventh more glyphs and bytes).
    options.drop_tables += ["vhea", "vmtx", "VORG"]
    vertical = {"vert", "vrt2", "vkrn", "vpal", "vhal", "valt"}
    options.layout_features = [tag for tag in options.layout_features if tag not in vertical]
    options.name_IDs = ["*"]
    options.name_languages = ["*"]
    options.notdef_outline = True
    font = TTFont(collection_path, fontNumber=options.font_number, lazy=False)
    subsetter = subset.Subsetter(options)
    subsetter.populate(text=text)
    subsetter.subset(font)
    rename(font, style)
    to_truetype(font)
    font.save(out + ".tmp")
    os.replace(out + ".tmp", out)


def main(argv):
    if len(argv) == 4 and argv[1] == "characters":
        characters(argv[2], argv[3])
    elif len(argv) == 6 and argv[1] == "cut" and argv[3] in ("Regular", "Bold"):
        cut(argv[2], argv[3], argv[4], argv[5])
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main(sys.argv)
