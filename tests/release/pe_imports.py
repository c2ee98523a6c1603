"""Reads what the loader checks before it starts a PE image (a Windows
.exe): the functions it imports from which DLLs (and where in the file each
name lies), and the Windows versions its header asks for. Standard library
only."""

import struct
from dataclasses import dataclass

PE32_MAGIC = 0x010B
PE32_PLUS_MAGIC = 0x020B
IMPORT_DIRECTORY = 1


class PeImportError(ValueError):
    pass


@dataclass(frozen=True)
class Import:
    dll: str  # as the image names it
    name: str  # the function's name; "#n" for an import by ordinal
    name_offset: int  # where the name lies in the file; -1 by ordinal


def _unpack(fmt, data, offset):
    size = struct.calcsize(fmt)
    if offset < 0 or offset + size > len(data):
        raise PeImportError(f"truncated at offset {offset:#x}")
    return struct.unpack_from(fmt, data, offset)


def _c_string(data, offset):
    end = data.find(b"\0", offset)
    if end < 0:
        raise PeImportError(f"unterminated name at {offset:#x}")
    return data[offset:end].decode("ascii")


def imports(data: bytes) -> list:
    """Every function the image imports, in table order."""
    if data[:2] != b"MZ":
        raise PeImportError("no MZ header")
    (pe_offset,) = _unpack("<I", data, 0x3C)
    if data[pe_offset:pe_offset + 4] != b"PE\0\0":
        raise PeImportError("no PE signature")
    _, section_count, _, _, _, optional_size, _ = _unpack("<HHIIIHH", data, pe_offset + 4)
    optional = pe_offset + 24
    (magic,) = _unpack("<H", data, optional)
    if magic == PE32_MAGIC:
        directories, thunk_format, ordinal_flag = optional + 96, "<I", 1 << 31
    elif magic == PE32_PLUS_MAGIC:
        directories, thunk_format, ordinal_flag = optional + 112, "<Q", 1 << 63
    else:
        raise PeImportError(f"unknown optional header magic {magic:#x}")
    import_rva, _ = _unpack("<II", data, directories + IMPORT_DIRECTORY * 8)

    sections = []
    table = optional + optional_size
    for i in range(section_count):
        virtual_size, virtual_address, raw_size, raw_offset = _unpack(
            "<IIII", data, table + i * 40 + 8)
        sections.append((virtual_address, max(virtual_size, raw_size), raw_offset))

    def file_offset(rva):
        for address, size, raw in sections:
            if address <= rva < address + size:
                return raw + rva - address
        raise PeImportError(f"RVA {rva:#x} lies in no section")

    found = []
    if not import_rva:
        return found
    descriptor = file_offset(import_rva)
    thunk_size = struct.calcsize(thunk_format)
    while True:
        lookup, _, _, name_rva, first_thunk = _unpack("<IIIII", data, descriptor)
        if not (lookup or name_rva or first_thunk):
            return found
        dll = _c_string(data, file_offset(name_rva))
        thunk = file_offset(lookup or first_thunk)
        while True:
            (entry,) = _unpack(thunk_format, data, thunk)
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
    (pe_offset,) = _unpack("<I", data, 0x3C)
    optional = pe_offset + 24
    os_major, os_minor, _, _, sub_major, sub_minor = _unpack("<6H", data, optional + 40)
    return {"os": (os_major, os_minor), "subsystem": (sub_major, sub_minor)}
