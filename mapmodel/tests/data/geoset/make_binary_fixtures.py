#!/usr/bin/env python3
"""Writes the binary geoset fixtures of the map model tests.

The files are built here from the documented layout with struct, independently of the
library's writer: a 348-byte header, then 712-byte layer records, little-endian, texts
zero-padded. Run it in this folder (or give the folder); --check compares instead of writing.
"""
import math
import os
import struct
import sys

HEADER_SIZE = 348
RECORD_SIZE = 712

# Record fields: offset, struct format (or text field size), name.
FIELDS = [
    (0, "<i", "reserved0"), (4, "<i", "reserved1"),
    (8, "<i", "hasBrush"), (12, "<i", "hasFont"), (16, "<i", "hasLinePen"),
    (20, "<i", "hasSymbol"), (24, "<i", "hasLabel"), (28, "<i", "hasZoom"),
    (32, "<i", "hasRaster"), (36, "<i", "ISVISIBLE"), (40, "<i", "AUTOLABEL"),
    (44, "<i", "DRAWLABELSAFTER"), (48, "<i", "SHOWLINEDIRECTION"), (52, "<i", "SHOWNODES"),
    (56, "<i", "SHOWCENTROIDS"), (60, "<i", "EDITABLE"), (64, "<i", "SELECTABLE"),
    (68, "<i", "REGISTERINGEOODICT"), (72, "<d", "ZOOM_MIN"), (80, "<d", "ZOOM_MAX"),
    (88, "<i", "ZOOM_UNIT"), (92, "<i", "BRUSH_Pattern"), (96, "<I", "BRUSH_Forecolor"),
    (100, "<I", "BRUSH_Backcolor"), (104, "<i", "BRUSH_Transparent"),
    (108, "<i", "PEN_LineWidth"), (112, "<i", "PEN_LineStyle"), (116, "<i", "PEN_Pattern"),
    (120, "<I", "PEN_Color"), (124, "<i", "BRUSH_Alpha"), (128, "<i", "LINEPEN_LineWidth"),
    (132, "<i", "LINEPEN_LineStyle"), (136, "<i", "LINEPEN_Pattern"), (140, "<I", "LINEPEN_Color"),
    (144, "<i", "FONT_Style"), (148, "<i", "FONT_ExtStyle"), (152, "<i", "FONT_Size"),
    (156, "<I", "FONT_Forecolor"), (160, "<I", "FONT_Backcolor"), (164, "<i", "FONT_Opaque"),
    (168, "<i", "RASTER_Transparent"), (172, "<I", "RASTER_TransparentColor"),
    (176, "<i", "RASTER_Alpha"), (180, "<i", "RASTER_Brightness"), (184, "<i", "RASTER_Contrast"),
    (188, "<i", "RASTER_Grayscale"), (192, "<i", "SYMBOL_Type"), (196, "<i", "SYMBOL_Code"),
    (200, "<I", "SYMBOL_Color"), (204, "<i", "SYMBOL_Pointsize"), (208, "<i", "SYMBOL_Font_Style"),
    (212, "<i", "SYMBOL_Font_ExtStyle"), (216, "<i", "SYMBOL_Font_Size"),
    (220, "<I", "SYMBOL_Font_Forecolor"), (224, "<I", "SYMBOL_Font_Backcolor"),
    (228, "<i", "SYMBOL_Font_Opaque"), (232, "<i", "SYMBOL_Font_Rotation"),
    (236, "<i", "LABEL_FONT_Style"), (240, "<i", "LABEL_FONT_ExtStyle"), (244, "<i", "LABEL_FONT_Size"),
    (248, "<I", "LABEL_FONT_Forecolor"), (252, "<I", "LABEL_FONT_Backcolor"),
    (256, "<i", "LABEL_FONT_Opaque"), (260, "<i", "LABEL_DUPLICATE"), (264, "<i", "LABEL_ALONG"),
    (268, "<i", "LABEL_OVERLAP"), (272, "<i", "LABEL_PARTIALOBJECTS"), (276, "<i", "LABEL_LINETYPE"),
    (280, "<i", "LABEL_OFFSET"), (284, "<i", "LABEL_POSITION"), (288, "<d", "LABEL_ZOOM_MIN"),
    (296, "<d", "LABEL_ZOOM_MAX"), (304, "<i", "hasLabelZoom"), (308, "<i", "reserved2"),
    (312, 150, "FILE"), (462, 50, "DESCRIPTION"), (512, 50, "LABEL_FIELD"),
    (562, 50, "LABEL_FONT_Description"), (612, 50, "FONT_Description"),
    (662, 50, "SYMBOL_Font_Description"),
]

# What a reset record holds.
RESET = {"ZOOM_UNIT": 7, "LINEPEN_LineWidth": 1, "FONT_Size": 10, "SYMBOL_Font_Size": 10,
         "LABEL_FONT_Size": 10}


def record(values, terminate=True):
    out = bytearray(RECORD_SIZE)
    known = {name for _, _, name in FIELDS}
    for name in values:
        assert name in known, name
    for offset, fmt, name in FIELDS:
        v = values.get(name, RESET.get(name, 0))
        if isinstance(fmt, int):
            raw = v.encode("utf-8") if isinstance(v, str) else bytes(v)
            assert len(raw) <= fmt and (not terminate or len(raw) < fmt), name
            out[offset:offset + len(raw)] = raw
        else:
            out[offset:offset + struct.calcsize(fmt)] = struct.pack(fmt, v)
    return bytes(out)


def header(count, projection="EPSG:3301", center=(0.0, 0.0), center_user=(0.0, 0.0),
           mbr=(0.0, 0.0, 0.0, 0.0), zoom=0.0, autolayer=0, mapunit=7, rotation=0, layout=1):
    proj = projection.encode("utf-8") if isinstance(projection, str) else projection
    assert len(proj) <= 256
    out = struct.pack("<ii", layout, count) + proj + bytes(256 - len(proj))
    out += struct.pack("<2d2d4dd3i", *center, *center_user, *mbr, zoom, autolayer, mapunit, rotation)
    assert len(out) == HEADER_SIZE
    return out


ROADS = {
    "reserved0": 0x5A5A5A5A, "reserved1": -1, "reserved2": 77,
    "hasBrush": 1, "hasFont": 1, "hasLinePen": 1, "hasSymbol": 1, "hasLabel": 1, "hasZoom": 1,
    "ISVISIBLE": 1, "AUTOLABEL": 1, "DRAWLABELSAFTER": 1, "SHOWNODES": 1, "EDITABLE": 0,
    "SELECTABLE": 1, "REGISTERINGEOODICT": 1,
    "ZOOM_MIN": 100.0, "ZOOM_MAX": 5000.0, "ZOOM_UNIT": 7,
    "BRUSH_Pattern": 5, "BRUSH_Forecolor": 0x0000FF, "BRUSH_Backcolor": 0x00FF00,
    "BRUSH_Transparent": 1, "BRUSH_Alpha": 30,
    "PEN_LineWidth": 3, "PEN_LineStyle": 1, "PEN_Pattern": 4, "PEN_Color": 0x112233,
    "LINEPEN_LineWidth": 12, "LINEPEN_LineStyle": 2, "LINEPEN_Pattern": 7, "LINEPEN_Color": 0x445566,
    "FONT_Style": 1, "FONT_ExtStyle": 1, "FONT_Size": 14, "FONT_Forecolor": 0x0000FF,
    "FONT_Backcolor": 0xABCDEF, "FONT_Opaque": 1,
    "SYMBOL_Type": 0, "SYMBOL_Code": 40, "SYMBOL_Color": 0x00FF00, "SYMBOL_Pointsize": 11,
    "SYMBOL_Font_Style": 2, "SYMBOL_Font_Size": 12, "SYMBOL_Font_Forecolor": 0xFFFFFF,
    "SYMBOL_Font_Backcolor": 0x010203, "SYMBOL_Font_Opaque": 1, "SYMBOL_Font_Rotation": 45,
    "LABEL_FONT_Size": 9, "LABEL_FONT_Forecolor": 0x000080, "LABEL_FONT_Backcolor": 0xFFFF00,
    "LABEL_DUPLICATE": 1, "LABEL_ALONG": 3, "LABEL_OFFSET": 2, "LABEL_POSITION": 7,
    "LABEL_ZOOM_MIN": 10.5, "LABEL_ZOOM_MAX": 2000.25, "hasLabelZoom": 1,
    "FILE": "Data\\ROADS.shp", "DESCRIPTION": "Teed", "LABEL_FIELD": "NIMI",
    "LABEL_FONT_Description": "Tahoma", "FONT_Description": "Arial",
    "SYMBOL_Font_Description": "Brenvolt Map",
}

ORTHO = {
    "hasLabel": 1, "hasRaster": 1, "ISVISIBLE": 1,
    "RASTER_Transparent": 1, "RASTER_TransparentColor": 0xFFFFFF, "RASTER_Alpha": 40,
    "RASTER_Brightness": -10, "RASTER_Contrast": 25, "RASTER_Grayscale": 1,
    "FILE": "ortho.tif", "DESCRIPTION": "Ortofoto",
}

TWO_HEADER = dict(projection="EPSG:3301", center=(550000.0, 6500000.0),
                  center_user=(551000.5, 6501000.25), mbr=(500000.0, 6400000.0, 600000.0, 6600000.0),
                  zoom=2500.0, autolayer=1, mapunit=7, rotation=0)

TWO = header(2, **TWO_HEADER) + record(ROADS) + record(ORTHO)


def fixtures():
    files = {}
    files["two_layers.bgs"] = TWO
    files["empty.bgs"] = header(0, projection="EPSG:3301")
    # Damaged documents.
    files["short_header.bgs"] = TWO[:100]
    files["truncated_record.bgs"] = TWO[:HEADER_SIZE + RECORD_SIZE + 400]
    files["count_too_large.bgs"] = header(1000000, **TWO_HEADER) + record(ROADS)
    files["count_negative.bgs"] = header(-5, **TWO_HEADER) + record(ROADS)
    unterminated = dict(ORTHO)
    unterminated["FILE"] = "a" * 150
    unterminated["DESCRIPTION"] = "b" * 50
    files["no_terminator.bgs"] = header(1, projection=b"P" * 256) + record(unterminated, terminate=False)
    nan = dict(ROADS)
    nan["ZOOM_MAX"] = math.nan
    files["not_a_number.bgs"] = header(1, projection="EPSG:3301", zoom=math.inf) + record(nan)
    return files


def main():
    args = [a for a in sys.argv[1:] if a != "--check"]
    folder = args[0] if args else os.path.dirname(os.path.abspath(__file__))
    check = "--check" in sys.argv
    differ = []
    for name, data in sorted(fixtures().items()):
        path = os.path.join(folder, name)
        if check:
            with open(path, "rb") as f:
                if f.read() != data:
                    differ.append(name)
        else:
            with open(path, "wb") as f:
                f.write(data)
    if differ:
        print("differ from the script: " + ", ".join(differ))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
