"""Numbers the tests share: Windows' own, and the program's resource ids,
read from res/resource.h (tests/common/resource_ids.py) rather than written
again here."""
from resource_ids import resource_id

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

# The settings dialog's controls.
FONT_BUTTON = resource_id("IDC_FONT_BUTTON")
COLOUR_BUTTON = resource_id("IDC_COLOUR_BUTTON")
DATE_PICKER = resource_id("IDC_DATE_PICKER")
TIME_PICKER = resource_id("IDC_TIME_PICKER")
