"""The X display Wine draws on, as the tests and the benchmark see it: the
top-level windows of a process, the pixels on screen, and every drawing
into a window.

A thin ctypes layer over libX11 and libXdamage (both come with Wine), so
nothing beyond the standard library is needed. With no window manager and
no Wine virtual desktop, Wine gives each visible top-level window an X
window of its own directly under the root, at its Windows screen
coordinates, and tags it with _NET_WM_PID (the Unix process id); a repaint
reaches the screen as drawing into that X window, which the DAMAGE
extension reports.
"""

import ctypes
import ctypes.util
import select
import time
from dataclasses import dataclass

_x11 = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
try:
    # Only the benchmark counts drawings; the tests run where it may be absent.
    _xdamage = ctypes.CDLL(ctypes.util.find_library("Xdamage") or "libXdamage.so.1")
except OSError:
    _xdamage = None

_Window = ctypes.c_ulong
_Atom = ctypes.c_ulong
_ALL_PLANES = ctypes.c_ulong(0xFFFFFFFFFFFFFFFF)
_Z_PIXMAP = 2
_IS_VIEWABLE = 2
_INPUT_OUTPUT = 1
_XA_CARDINAL = 6
_DAMAGE_REPORT_RAW_RECTANGLES = 0
_DAMAGE_NOTIFY = 0


class _WindowAttributes(ctypes.Structure):
    _fields_ = [
        ("x", ctypes.c_int), ("y", ctypes.c_int),
        ("width", ctypes.c_int), ("height", ctypes.c_int),
        ("border_width", ctypes.c_int), ("depth", ctypes.c_int),
        ("visual", ctypes.c_void_p), ("root", _Window),
        ("window_class", ctypes.c_int), ("bit_gravity", ctypes.c_int),
        ("win_gravity", ctypes.c_int), ("backing_store", ctypes.c_int),
        ("backing_planes", ctypes.c_ulong), ("backing_pixel", ctypes.c_ulong),
        ("save_under", ctypes.c_int), ("colormap", ctypes.c_ulong),
        ("map_installed", ctypes.c_int), ("map_state", ctypes.c_int),
        ("all_event_masks", ctypes.c_long), ("your_event_mask", ctypes.c_long),
        ("do_not_propagate_mask", ctypes.c_long),
        ("override_redirect", ctypes.c_int), ("screen", ctypes.c_void_p),
    ]


class _Image(ctypes.Structure):
    _fields_ = [
        ("width", ctypes.c_int), ("height", ctypes.c_int),
        ("xoffset", ctypes.c_int), ("format", ctypes.c_int),
        ("data", ctypes.POINTER(ctypes.c_char)),
        ("byte_order", ctypes.c_int), ("bitmap_unit", ctypes.c_int),
        ("bitmap_bit_order", ctypes.c_int), ("bitmap_pad", ctypes.c_int),
        ("depth", ctypes.c_int), ("bytes_per_line", ctypes.c_int),
        ("bits_per_pixel", ctypes.c_int),
        # colour masks, obdata and the function table follow; unused here
    ]


class _DamageNotifyEvent(ctypes.Structure):
    _fields_ = [
        ("type", ctypes.c_int), ("serial", ctypes.c_ulong),
        ("send_event", ctypes.c_int), ("display", ctypes.c_void_p),
        ("drawable", ctypes.c_ulong), ("damage", ctypes.c_ulong),
        ("level", ctypes.c_int), ("more", ctypes.c_int),
        ("timestamp", ctypes.c_ulong),
    ]


class _Event(ctypes.Union):
    _fields_ = [("type", ctypes.c_int), ("damage", _DamageNotifyEvent),
                ("pad", ctypes.c_long * 24)]


_ErrorHandler = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)


_REVERT_TO_POINTER_ROOT = 1
_CURRENT_TIME = 0


def _declare():
    x = _x11
    x.XOpenDisplay.restype = ctypes.c_void_p
    x.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x.XCloseDisplay.argtypes = [ctypes.c_void_p]
    x.XDefaultRootWindow.restype = _Window
    x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
    x.XSetErrorHandler.restype = ctypes.c_void_p
    x.XSetErrorHandler.argtypes = [_ErrorHandler]
    x.XInternAtom.restype = _Atom
    x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x.XQueryTree.argtypes = [ctypes.c_void_p, _Window, ctypes.POINTER(_Window),
                             ctypes.POINTER(_Window),
                             ctypes.POINTER(ctypes.POINTER(_Window)),
                             ctypes.POINTER(ctypes.c_uint)]
    x.XGetWindowAttributes.argtypes = [ctypes.c_void_p, _Window,
                                       ctypes.POINTER(_WindowAttributes)]
    x.XGetWindowProperty.argtypes = [
        ctypes.c_void_p, _Window, _Atom, ctypes.c_long, ctypes.c_long,
        ctypes.c_int, _Atom, ctypes.POINTER(_Atom), ctypes.POINTER(ctypes.c_int),
        ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.c_ulong),
        ctypes.POINTER(ctypes.c_void_p)]
    x.XGetImage.restype = ctypes.POINTER(_Image)
    x.XGetImage.argtypes = [ctypes.c_void_p, _Window, ctypes.c_int, ctypes.c_int,
                            ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong,
                            ctypes.c_int]
    x.XFree.argtypes = [ctypes.c_void_p]
    x.XPending.argtypes = [ctypes.c_void_p]
    x.XConnectionNumber.argtypes = [ctypes.c_void_p]
    x.XFlush.argtypes = [ctypes.c_void_p]
    x.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.POINTER(_Event)]
    x.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
    x.XGetInputFocus.argtypes = [ctypes.c_void_p, ctypes.POINTER(_Window),
                                 ctypes.POINTER(ctypes.c_int)]
    x.XSetInputFocus.argtypes = [ctypes.c_void_p, _Window, ctypes.c_int, ctypes.c_ulong]
    x.XQueryPointer.argtypes = [ctypes.c_void_p, _Window, ctypes.POINTER(_Window),
                                ctypes.POINTER(_Window), ctypes.POINTER(ctypes.c_int),
                                ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_int),
                                ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_uint)]
    x.XDisplayWidth.argtypes = [ctypes.c_void_p, ctypes.c_int]
    x.XDisplayHeight.argtypes = [ctypes.c_void_p, ctypes.c_int]
    d = _xdamage
    if d is None:
        return
    d.XDamageQueryExtension.argtypes = [ctypes.c_void_p,
                                        ctypes.POINTER(ctypes.c_int),
                                        ctypes.POINTER(ctypes.c_int)]
    d.XDamageCreate.restype = ctypes.c_ulong
    d.XDamageCreate.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int]
    d.XDamageDestroy.argtypes = [ctypes.c_void_p, ctypes.c_ulong]


_declare()


@dataclass(frozen=True)
class TopLevel:
    """A visible top-level X window and where it is on screen."""
    xid: int
    x: int
    y: int
    width: int
    height: int


def _ignore_error(_display, _event):
    # A window may vanish between listing it and asking about it.
    return 0


# Bytes -> 1 where a channel is high (red) or low (green, blue), else 0.
_HIGH = bytes(1 if b >= 0x90 else 0 for b in range(256))
_LOW = bytes(1 if b <= 0x70 else 0 for b in range(256))


def count_red(pixels: bytes) -> int:
    """Red pixels (strong red, weak green and blue) in 32-bit BGRX pixels."""
    red = int.from_bytes(pixels[2::4].translate(_HIGH), "little")
    green = int.from_bytes(pixels[1::4].translate(_LOW), "little")
    blue = int.from_bytes(pixels[0::4].translate(_LOW), "little")
    return (red & green & blue).bit_count()


class Screen:
    def __init__(self, display_name: str):
        self._display = _x11.XOpenDisplay(display_name.encode())
        if not self._display:
            raise RuntimeError(f"cannot open X display {display_name}")
        self._error_handler = _ErrorHandler(_ignore_error)
        _x11.XSetErrorHandler(self._error_handler)
        self._root = _x11.XDefaultRootWindow(self._display)
        self._pid_atom = _x11.XInternAtom(self._display, b"_NET_WM_PID", 0)
        self.width = _x11.XDisplayWidth(self._display, 0)
        self.height = _x11.XDisplayHeight(self._display, 0)
        event_base, error_base = ctypes.c_int(), ctypes.c_int()
        self._has_damage = _xdamage is not None and bool(_xdamage.XDamageQueryExtension(
            self._display, ctypes.byref(event_base), ctypes.byref(error_base)))
        self._damage_event = event_base.value + _DAMAGE_NOTIFY
        self._damages = {}  # damage id -> window id

    def close(self):
        for damage in self._damages:
            _xdamage.XDamageDestroy(self._display, damage)
        _x11.XCloseDisplay(self._display)

    @property
    def has_damage(self) -> bool:
        return self._has_damage

    @property
    def root(self) -> int:
        return self._root

    def focus(self) -> int:
        """The X window that has the keyboard focus (0 for none, 1 for
        PointerRoot)."""
        window, revert = _Window(), ctypes.c_int()
        _x11.XGetInputFocus(self._display, ctypes.byref(window), ctypes.byref(revert))
        return window.value

    def geometry(self, xid: int):
        """(x, y, width, height) of the top-level X window `xid` on the
        screen, or None when it is gone."""
        attributes = _WindowAttributes()
        if not _x11.XGetWindowAttributes(self._display, xid, ctypes.byref(attributes)):
            return None
        return attributes.x, attributes.y, attributes.width, attributes.height

    def set_focus(self, xid: int):
        """Gives the X window `xid` the keyboard focus, as a window manager
        does when a window is clicked (focus reverts to the root window
        when it goes)."""
        _x11.XSetInputFocus(self._display, xid, _REVERT_TO_POINTER_ROOT, _CURRENT_TIME)
        _x11.XSync(self._display, 0)

    def window_under_pointer(self) -> int:
        """The child of the root window the pointer is over, or 0."""
        root, child = _Window(), _Window()
        rx, ry, wx, wy = ctypes.c_int(), ctypes.c_int(), ctypes.c_int(), ctypes.c_int()
        mask = ctypes.c_uint()
        _x11.XQueryPointer(self._display, self._root, ctypes.byref(root), ctypes.byref(child),
                           ctypes.byref(rx), ctypes.byref(ry), ctypes.byref(wx),
                           ctypes.byref(wy), ctypes.byref(mask))
        return child.value

    def _pid_of(self, xid: int):
        actual_type, actual_format = _Atom(), ctypes.c_int()
        count, after, data = ctypes.c_ulong(), ctypes.c_ulong(), ctypes.c_void_p()
        status = _x11.XGetWindowProperty(
            self._display, xid, self._pid_atom, 0, 1, 0, _XA_CARDINAL,
            ctypes.byref(actual_type), ctypes.byref(actual_format),
            ctypes.byref(count), ctypes.byref(after), ctypes.byref(data))
        if status != 0 or not data.value:
            return None
        pid = ctypes.cast(data, ctypes.POINTER(ctypes.c_ulong))[0] if count.value else None
        _x11.XFree(data)
        return pid

    def windows_of(self, pid: int) -> list:
        """The viewable top-level windows of process `pid`, left to right."""
        root, parent = _Window(), _Window()
        children, count = ctypes.POINTER(_Window)(), ctypes.c_uint()
        if not _x11.XQueryTree(self._display, self._root, ctypes.byref(root),
                               ctypes.byref(parent), ctypes.byref(children),
                               ctypes.byref(count)):
            return []
        xids = [children[i] for i in range(count.value)]
        if children:
            _x11.XFree(children)
        found = []
        for xid in xids:
            attributes = _WindowAttributes()
            if not _x11.XGetWindowAttributes(self._display, xid, ctypes.byref(attributes)):
                continue
            if (attributes.map_state != _IS_VIEWABLE
                    or attributes.window_class != _INPUT_OUTPUT):
                continue
            if self._pid_of(xid) != pid:
                continue
            found.append(TopLevel(xid, attributes.x, attributes.y,
                                  attributes.width, attributes.height))
        return sorted(found, key=lambda w: (w.x, w.y))

    def grab(self, x: int, y: int, width: int, height: int) -> bytes:
        """The screen's pixels in a rectangle (clipped to the screen), BGRX."""
        left, top = max(x, 0), max(y, 0)
        right, bottom = min(x + width, self.width), min(y + height, self.height)
        if right <= left or bottom <= top:
            return b""
        image = _x11.XGetImage(self._display, self._root, left, top, right - left,
                               bottom - top, _ALL_PLANES, _Z_PIXMAP)
        if not image:
            return b""
        img = image.contents
        if img.bits_per_pixel != 32:
            raise RuntimeError(f"unsupported screen depth: {img.bits_per_pixel} bits")
        rows = []
        for row in range(img.height):
            start = row * img.bytes_per_line
            rows.append(ctypes.string_at(ctypes.addressof(img.data.contents) + start,
                                         img.width * 4))
        _x11.XFree(img.data)
        _x11.XFree(image)
        return b"".join(rows)

    def forget_drawing(self):
        """Stops reporting drawings into every watched window."""
        for damage in self._damages:
            _xdamage.XDamageDestroy(self._display, damage)
        self._damages = {}
        self.drawings()

    def watch_drawing(self, xid: int):
        """Starts reporting every drawing into window `xid` (see drawings)."""
        if not self._has_damage:
            return
        damage = _xdamage.XDamageCreate(self._display, xid,
                                        _DAMAGE_REPORT_RAW_RECTANGLES)
        self._damages[damage] = xid
        _x11.XSync(self._display, 0)

    def drawings(self) -> list:
        """(window id, server time in ms) of each drawing reported so far."""
        _x11.XSync(self._display, 0)
        return [(xid, stamp) for xid, stamp, _ in self._read_drawings()]

    def wait_drawings(self, timeout: float) -> list:
        """Waits up to `timeout` seconds for drawings into the watched
        windows: (window id, server time in ms, time.monotonic() when the
        report arrived) of each, or [] when none came. The arrival is when
        the X server had the pixels and told this client: a drawing is
        reported as the server carries it out, and the wait is on the
        connection itself, so nothing here polls."""
        _x11.XFlush(self._display)
        if not _x11.XPending(self._display):
            ready, _, _ = select.select([_x11.XConnectionNumber(self._display)], [], [],
                                        max(0.0, timeout))
            if not ready:
                return []
        return self._read_drawings()

    def _read_drawings(self) -> list:
        seen = []
        event = _Event()
        while _x11.XPending(self._display):
            _x11.XNextEvent(self._display, ctypes.byref(event))
            arrived = time.monotonic()
            if event.type == self._damage_event:
                xid = self._damages.get(event.damage.damage)
                if xid is not None:
                    seen.append((xid, event.damage.timestamp, arrived))
        return seen
