"""Reads what the loader checks before it starts a PE image (a Windows
.exe): the functions it imports from which DLLs (and where in the file each
name lies), and the Windows versions its header asks for. Standard library
only; the headers are read by pe_image."""

import struct
from dataclasses import dataclass

import pe_image
from pe_image import PeError, unpack


@dataclass(frozen=True)
class Import:
    dll: str  # as the image names it
    name: str  # the function's name; "#n" for an import by ordinal
    name_offset: int  # where the name lies in the file; -1 by ordinal


def _c_string(data, offset):
    end = data.find(b"\0", offset)
    if end < 0:
        raise PeError(f"unterminated name at {offset:#x}")
    return data[offset:end].decode("ascii")


def imports(data: bytes) -> list:
    """Every function the image imports, in table order."""
    headers = pe_image.read_headers(data)
    if headers.magic == pe_image.PE32_PLUS_MAGIC:
        thunk_format, ordinal_flag = "<Q", 1 << 63
    else:
        thunk_format, ordinal_flag = "<I", 1 << 31
    import_rva, _ = headers.directory(data, pe_image.IMPORT_DIRECTORY)
    file_offset = headers.file_offset

    found = []
    if not import_rva:
        return found
    descriptor = file_offset(import_rva)
    thunk_size = struct.calcsize(thunk_format)
    while True:
        lookup, _, _, name_rva, first_thunk = unpack("<IIIII", data, descriptor)
        if not (lookup or name_rva or first_thunk):
            return found
        dll = _c_string(data, file_offset(name_rva))
        thunk = file_offset(lookup or first_thunk)
        while True:
            (entry,) = unpack(thunk_format, data, thunk)
            if not entry:
                break
            if entry & ordinal_flag:
                found.append(Import(dll, f"#{entry & 0xFFFF}", -1))
            else:
                at = file_offset(entry & 0x7FFFFFFF) + 2  # after the hint
                found.append(Import(dll, _c_string(data, at), at))
            thunk += thunk_size
        descriptor += 20


def required_versions(data: bytes) -> dict:
    """The Windows versions the image's header asks for, as (major, minor):
    "os" (MajorOperatingSystemVersion) and "subsystem"
    (MajorSubsystemVersion, which the loader compares with the running
    Windows)."""
    optional = pe_image.read_headers(data).optional
    os_major, os_minor, _, _, sub_major, sub_minor = unpack("<6H", data, optional + 40)
    return {"os": (os_major, os_minor), "subsystem": (sub_major, sub_minor)}
