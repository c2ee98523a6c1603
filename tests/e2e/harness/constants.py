"""Numbers the tests share: Windows' own, and the program's resource ids,
read from res/resource.h (the file the program is built with) rather than
written again here."""
import os
import re

# Windows' own.
IDOK = 1
IDCANCEL = 2
WS_POPUP = 0x80000000
WS_VISIBLE = 0x10000000
WS_CAPTION = 0x00C00000
WS_THICKFRAME = 0x00040000
WS_EX_TOPMOST = 0x00000008
WS_EX_APPWINDOW = 0x00040000
WS_EX_LAYERED = 0x00080000
LWA_COLORKEY = 1
MESSAGE_TEXT_ID = 0xFFFF  # the static control that holds a message box's text
# The object types of Wine's GDI handle table (the probe's "gdi_types").
GDI_TYPE_NAMES = {0x01: "DC", 0x04: "region", 0x05: "surface", 0x08: "palette", 0x09: "bitmap",
                  0x0A: "font", 0x10: "brush", 0x21: "enhanced metafile DC",
                  0x26: "metafile", 0x30: "pen", 0x46: "enhanced metafile",
                  0x50: "extended pen", 0x66: "metafile DC"}

RESOURCE_HEADER = os.path.join(os.path.dirname(os.path.abspath(__file__)),
                               os.pardir, os.pardir, os.pardir, "res", "resource.h")
_DEFINE = re.compile(r"^\s*#define\s+(\w+)\s+(\d+|0x[0-9A-Fa-f]+)\b", re.MULTILINE)


def read_resource_ids(path=RESOURCE_HEADER):
    """Every `#define NAME number` of res/resource.h."""
    with open(path, encoding="utf-8") as f:
        return {name: int(value, 0) for name, value in _DEFINE.findall(f.read())}


RESOURCE_IDS = read_resource_ids()


def resource_id(name):
    assert name in RESOURCE_IDS, f"res/resource.h defines no {name}"
    return RESOURCE_IDS[name]


# The settings dialog's controls.
FONT_BUTTON = resource_id("IDC_FONT_BUTTON")
COLOUR_BUTTON = resource_id("IDC_COLOUR_BUTTON")
DATE_PICKER = resource_id("IDC_DATE_PICKER")
TIME_PICKER = resource_id("IDC_TIME_PICKER")
