"""The one reader of PE images (Windows .exe files) for the Python tests:
the release tier (host Python) and the end-to-end tier (inside the Wine 10
root) both import it, found through pytest.ini's pythonpath. It reads the
headers (the machine and subsystem an image is built for, and the Windows
versions it asks for), the resource tree, and the import table (the
functions it imports from which DLLs, and where in the file each name
lies), with no tool beyond the standard library."""

import struct
from dataclasses import dataclass, field

RT_ICON = 3
RT_GROUP_ICON = 14
RT_VERSION = 16
RT_MANIFEST = 24

MACHINE_I386 = 0x014C
MACHINE_AMD64 = 0x8664
MACHINE_NAMES = {MACHINE_I386: "i386", MACHINE_AMD64: "x86-64"}
PE32_MAGIC = 0x010B
PE32_PLUS_MAGIC = 0x020B

# Data directories of the optional header, by index.
IMPORT_DIRECTORY = 1
RESOURCE_DIRECTORY = 2

# Where the optional header keeps the image checksum, in PE32 and PE32+.
CHECKSUM_OFFSET = 64

# DllCharacteristics flags of the optional header.
DLL_HIGH_ENTROPY_VA = 0x0020
DLL_DYNAMIC_BASE = 0x0040
DLL_NX_COMPAT = 0x0100
DLL_TERMINAL_SERVER_AWARE = 0x8000


class PeError(ValueError):
    pass


@dataclass
class Resource:
    type: object  # int id or str name
    name: object
    language: int
    data: bytes


@dataclass
class PeImage:
    machine: int
    magic: int
    subsystem: int
    dll_characteristics: int = 0
    checksum: int = 0
    resources: list = field(default_factory=list)

    def of_type(self, type_id) -> list:
        return [r for r in self.resources if r.type == type_id]


def unpack(fmt, data, offset):
    """struct.unpack_from, with a PeError where the data ends too soon."""
    size = struct.calcsize(fmt)
    if offset < 0 or offset + size > len(data):
        raise PeError(f"truncated at offset {offset:#x}")
    return struct.unpack_from(fmt, data, offset)


@dataclass
class Headers:
    """What the file header and the optional header say, and where the
    sections lie."""
    machine: int
    magic: int
    optional: int  # where the optional header starts in the file
    directories: int  # where its data directories start
    sections: list  # (virtual address, size, file offset) of each section

    def directory(self, data, index) -> tuple:
        """(RVA, size) of the data directory `index`."""
        return unpack("<II", data, self.directories + index * 8)

    def file_offset(self, rva) -> int:
        """Where the byte at `rva` lies in the file."""
        for address, size, raw in self.sections:
            if address <= rva < address + size:
                return raw + rva - address
        raise PeError(f"RVA {rva:#x} lies in no section")


def read_headers(data: bytes) -> Headers:
    """The image's headers, checked as far as the readers here need them."""
    if data[:2] != b"MZ":
        raise PeError("no MZ header")
    (pe_offset,) = unpack("<I", data, 0x3C)
    if data[pe_offset:pe_offset + 4] != b"PE\0\0":
        raise PeError("no PE signature")
    machine, section_count, _, _, _, optional_size, _ = unpack("<HHIIIHH", data, pe_offset + 4)
    optional = pe_offset + 24
    (magic,) = unpack("<H", data, optional)
    if magic == PE32_MAGIC:
        directories = optional + 96
    elif magic == PE32_PLUS_MAGIC:
        directories = optional + 112
    else:
        raise PeError(f"unknown optional header magic {magic:#x}")

    sections = []
    table = optional + optional_size
    for i in range(section_count):
        virtual_size, virtual_address, raw_size, raw_offset = unpack(
            "<IIII", data, table + i * 40 + 8)
        sections.append((virtual_address, max(virtual_size, raw_size), raw_offset))
    return Headers(machine, magic, optional, directories, sections)


def parse(data: bytes) -> PeImage:
    headers = read_headers(data)
    subsystem, characteristics = unpack("<HH", data, headers.optional + 68)
    resource_rva, resource_size = headers.directory(data, RESOURCE_DIRECTORY)
    (stored_checksum,) = unpack("<I", data, headers.optional + CHECKSUM_OFFSET)
    image = PeImage(headers.machine, headers.magic, subsystem, characteristics, stored_checksum)
    if resource_rva and resource_size:
        image.resources = _read_resources(data, headers.file_offset(resource_rva),
                                          headers.file_offset)
    return image


def checksum(data: bytes) -> int:
    """The image checksum as ImageHlp's CheckSumMappedFile computes it:
    the file's 16-bit little-endian words (a last odd byte taken as a word
    of its own), with the stored checksum counted as zero, added with the
    carry folded back in after every word; then the file's length."""
    if data[:2] != b"MZ":
        raise PeError("no MZ header")
    (pe_offset,) = unpack("<I", data, 0x3C)
    at = pe_offset + 24 + CHECKSUM_OFFSET
    unpack("<I", data, at)
    padded = data[:at] + b"\0\0\0\0" + data[at + 4:] + b"\0" * (len(data) & 1)
    total = 0
    for (word,) in struct.iter_unpack("<H", padded):
        total += word
        total = (total & 0xFFFF) + (total >> 16)
    return (total + len(data)) & 0xFFFFFFFF


def _read_resources(data, base, file_offset):
    def name_of(entry_name):
        if entry_name & 0x80000000:
            offset = base + (entry_name & 0x7FFFFFFF)
            (length,) = unpack("<H", data, offset)
            return data[offset + 2:offset + 2 + 2 * length].decode("utf-16-le")
        return entry_name

    def entries(directory):
        _, _, _, _, named, ids = unpack("<IIHHHH", data, base + directory)
        for i in range(named + ids):
            yield unpack("<II", data, base + directory + 16 + 8 * i)

    resources = []
    for type_name, type_dir in entries(0):
        if not type_dir & 0x80000000:
            raise PeError("resource type entry is not a directory")
        for res_name, name_dir in entries(type_dir & 0x7FFFFFFF):
            if not name_dir & 0x80000000:
                raise PeError("resource name entry is not a directory")
            for language, leaf in entries(name_dir & 0x7FFFFFFF):
                rva, size, _, _ = unpack("<IIII", data, base + leaf)
                start = file_offset(rva)
                if start + size > len(data):
                    raise PeError("resource data runs past the end of the file")
                resources.append(Resource(name_of(type_name), name_of(res_name),
                                          language, data[start:start + size]))
    return resources


def _align4(n):
    return (n + 3) & ~3


def _version_blocks(data, offset, end):
    """The blocks of a version resource from `offset` to `end`: each a
    (key, value, children start, children end), where a block is its
    length, value length and type, its UTF-16 key, then its value and
    children, each aligned to four bytes."""
    while offset + 6 <= end:
        length, value_length, value_type = unpack("<HHH", data, offset)
        if length < 6:
            raise PeError("version block too short")
        key_end = offset + 6
        while key_end + 2 <= len(data) and data[key_end:key_end + 2] != b"\0\0":
            key_end += 2
        key = data[offset + 6:key_end].decode("utf-16-le")
        value_at = _align4(key_end + 2)
        value_bytes = value_length * 2 if value_type == 1 else value_length
        value = data[value_at:value_at + value_bytes]
        if value_type == 1:
            value = value.decode("utf-16-le").rstrip("\0")
        block_end = min(offset + length, end)
        yield key, value, _align4(value_at + value_bytes), block_end
        offset = _align4(offset + length)


def fixed_file_version(version_resource: bytes) -> tuple:
    """(major, minor, build, revision) of the file version in the
    VS_FIXEDFILEINFO of an RT_VERSION resource."""
    for key, value, _, _ in _version_blocks(version_resource, 0, len(version_resource)):
        if key == "VS_VERSION_INFO" and len(value) >= 52:
            signature, _, file_ms, file_ls = struct.unpack_from("<IIII", value, 0)
            if signature == 0xFEEF04BD:
                return (file_ms >> 16, file_ms & 0xFFFF, file_ls >> 16, file_ls & 0xFFFF)
    raise PeError("no VS_FIXEDFILEINFO in the version resource")


def version_strings(version_resource: bytes) -> dict:
    """The strings of every StringFileInfo table (FileVersion,
    ProductName, ...), merged into one dictionary."""
    found = {}
    for key, _, start, end in _version_blocks(version_resource, 0, len(version_resource)):
        if key != "VS_VERSION_INFO":
            continue
        for info_key, _, info_start, info_end in _version_blocks(version_resource, start, end):
            if info_key != "StringFileInfo":
                continue
            for _, _, table_start, table_end in _version_blocks(version_resource, info_start, info_end):
                for name, value, _, _ in _version_blocks(version_resource, table_start, table_end):
                    found.setdefault(name, value)
    return found


def machine_name(path) -> str:
    """The machine the image at `path` is built for: "i386", "x86-64" or
    its code in hex."""
    with open(path, "rb") as f:
        machine = read_headers(f.read(4096)).machine
    return MACHINE_NAMES.get(machine, hex(machine))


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
    headers = read_headers(data)
    if headers.magic == PE32_PLUS_MAGIC:
        thunk_format, ordinal_flag = "<Q", 1 << 63
    else:
        thunk_format, ordinal_flag = "<I", 1 << 31
    import_rva, _ = headers.directory(data, IMPORT_DIRECTORY)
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
    optional = read_headers(data).optional
    os_major, os_minor, _, _, sub_major, sub_minor = unpack("<6H", data, optional + 40)
    return {"os": (os_major, os_minor), "subsystem": (sub_major, sub_minor)}
