"""The files Horix keeps next to itself: T.dat (the target as text) and the
four 112-byte window settings records (RECT, COLORREF, LOGFONTW, all
little-endian, exactly as they lie in memory); and the one writer that
seeds a folder with them before a start."""
import datetime
import os
import re
import struct
from typing import NamedTuple

from .probe_client import Rect

UNITS = ("Seconds", "Minutes", "Hours", "Days")
SETTINGS_FILE = {"Seconds": "Miao.dat", "Minutes": "Fen.dat", "Hours": "Shi.dat",
                 "Days": "Tian.dat"}
FIRST_RUN_OFFSET = {"Seconds": (400, 100), "Minutes": (300, 100), "Hours": (200, 100),
                    "Days": (100, 100)}
SETTINGS_SIZE = 112
DEFAULT_COLOUR = 255
KEY_COLOUR = 0xFFFFFF
DEFAULT_FACE = "黑体"
SAVE_FAILED_TEXT = "创建数据文件失败，程序设置可能无法保存。"
# The file error's own report, one text per kind of failure, naming the
# file's full path.
ACCESS_DENIED_TEXT = "拒绝访问 {}。"
NOT_FOUND_TEXT = "找不到 {}。"
SHARING_VIOLATION_TEXT = "访问 {} 时发生共享冲突。"

_LOGFONT = struct.Struct("<5i8B64s")
_RECORD = struct.Struct("<4iI")


class LogFont(NamedTuple):
    height: int
    width: int
    escapement: int
    orientation: int
    weight: int
    italic: int
    underline: int
    strike_out: int
    char_set: int
    out_precision: int
    clip_precision: int
    quality: int
    pitch_and_family: int
    face_units: bytes  # the 64 bytes of lfFaceName

    @property
    def face(self):
        text = self.face_units.decode("utf-16-le", errors="replace")
        return text.split("\0", 1)[0]


class SettingsRecord(NamedTuple):
    rect: Rect
    colour: int
    font: LogFont


def parse_settings(data: bytes) -> SettingsRecord:
    assert len(data) >= SETTINGS_SIZE, f"settings record of {len(data)} bytes"
    left, top, right, bottom, colour = _RECORD.unpack_from(data, 0)
    font = LogFont(*_LOGFONT.unpack_from(data, _RECORD.size))
    return SettingsRecord(Rect(left, top, right, bottom), colour, font)


def build_settings(rect, colour=DEFAULT_COLOUR, font: LogFont = None) -> bytes:
    if font is None:
        font = default_font(-53)
    return _RECORD.pack(*rect, colour) + _LOGFONT.pack(*font)


def default_font(height) -> LogFont:
    face = DEFAULT_FACE.encode("utf-16-le").ljust(64, b"\0")
    return LogFont(height, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, face)


def font_height(points, dpi):
    """-MulDiv(points, dpi, 72): the height of a font of `points` points at
    `dpi` dots per inch, as the font chooser stores a size."""
    q, r = divmod(points * dpi, 72)
    return -(q + (1 if 2 * r >= 72 else 0))


def default_font_height(dpi):
    """The height of the default 40-point font at `dpi` dots per inch."""
    return font_height(40, dpi)


_TARGET_FORM = re.compile(r"-?\d+-\d+-\d+-\d+:\d+:\d+")


def target_text(moment: datetime.datetime) -> str:
    """The exact form Horix writes: "%i-%i-%i-%i:%i:%i", no leading zeros."""
    return (f"{moment.year}-{moment.month}-{moment.day}-"
            f"{moment.hour}:{moment.minute}:{moment.second}")


def parse_target(text: str) -> datetime.datetime:
    assert _TARGET_FORM.fullmatch(text), f"T.dat holds {text!r}"
    year, month, day, rest = text.split("-", 3)
    hour, minute, second = rest.split(":")
    return datetime.datetime(int(year), int(month), int(day), int(hour), int(minute),
                             int(second))


def seed_file(folder, name, content):
    """Puts `content` (bytes, or text written as ASCII with no line-end
    translation) into the file `name` of `folder`, as the user left it."""
    if isinstance(content, str):
        content = content.encode("ascii")
    with open(os.path.join(folder, name), "wb") as f:
        f.write(content)


def seed_folder(folder, target=None, settings=None):
    """Seeds `folder` before a start: T.dat with `target` (unless None) and
    the settings file of each unit in `settings` ({unit: record bytes})."""
    os.makedirs(folder, exist_ok=True)
    if target is not None:
        seed_file(folder, "T.dat", target)
    for unit, record in (settings or {}).items():
        seed_file(folder, SETTINGS_FILE[unit], record)
