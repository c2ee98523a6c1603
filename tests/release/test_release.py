"""The release zip: what a Windows user downloads.

Builds it with scripts/release.sh (or takes the zip named by
HORIX_RELEASE_ZIP) and checks its contents, the README's text and the exe:
a 32-bit GUI program with a version resource and the icon, importing only
DLLs that every Windows has.

Run: /usr/bin/python3 -m pytest -p no:cacheprovider -q tests/release
"""

import os
import re
import subprocess
import sys
import zipfile
from pathlib import Path

import pytest

sys.path.insert(0, str(Path(__file__).resolve().parent))

import pe_image  # noqa: E402

ROOT = Path(__file__).resolve().parents[2]
IDR_MAINFRAME = 136

# DLLs that come with every Windows Horix runs on. The api-ms-win-crt-*
# forwarders of the universal C runtime are accepted too.
SYSTEM_DLLS = {
    "kernel32.dll", "user32.dll", "gdi32.dll", "comctl32.dll", "comdlg32.dll",
    "advapi32.dll", "shell32.dll", "msvcrt.dll",
    "ole32.dll", "oleaut32.dll", "shlwapi.dll", "uxtheme.dll", "version.dll",
}
# The MinGW runtime DLLs that must be linked in statically instead.
COMPILER_RUNTIME = re.compile(r"^lib(gcc|stdc\+\+|winpthread|ssp|gomp)", re.I)


def version() -> str:
    return (ROOT / "VERSION").read_text().strip()


@pytest.fixture(scope="module")
def zip_path():
    given = os.environ.get("HORIX_RELEASE_ZIP")
    if given:
        return Path(given)
    done = subprocess.run(["bash", str(ROOT / "scripts/release.sh")], cwd=ROOT,
                          capture_output=True, text=True)
    assert done.returncode == 0, f"release.sh failed:\n{done.stderr[-4000:]}"
    return Path(done.stdout.strip().splitlines()[-1])


@pytest.fixture(scope="module")
def archive(zip_path):
    with zipfile.ZipFile(zip_path) as z:
        assert z.testzip() is None, "a member of the zip is damaged"
        yield z


@pytest.fixture(scope="module")
def exe_file(archive, tmp_path_factory):
    path = tmp_path_factory.mktemp("release") / "Horix.exe"
    path.write_bytes(archive.read("Horix.exe"))
    return path


@pytest.fixture(scope="module")
def objdump(exe_file):
    """The i686 objdump's view of the exe; empty when it cannot read it as
    a 32-bit image at all (a 64-bit exe, say)."""
    done = subprocess.run(["i686-w64-mingw32-objdump", "-p", str(exe_file)],
                          capture_output=True, text=True)
    return done.stdout if done.returncode == 0 else ""


@pytest.fixture(scope="module")
def image(exe_file):
    return pe_image.parse(exe_file.read_bytes())


# --- the zip ----------------------------------------------------------------

def test_zip_is_named_after_the_version_and_holds_exactly_the_exe_and_readme(zip_path, archive):
    assert zip_path.name == f"Horix-{version()}.zip"
    assert sorted(archive.namelist()) == ["Horix.exe", "README.txt"]
    for info in archive.infolist():
        assert info.file_size > 0, f"{info.filename} is empty"


def test_readme_is_windows_text_made_from_the_checked_in_readme(archive):
    raw = archive.read("README.txt")
    assert raw.startswith(b"\xef\xbb\xbf"), "no UTF-8 byte order mark"
    assert b"\n" not in raw.replace(b"\r\n", b""), "a line ends without CR"
    assert b"\r" not in raw.replace(b"\r\n", b""), "a stray CR"
    text = raw[3:].decode("utf-8")
    source = (ROOT / "release/README.txt").read_text(encoding="utf-8")
    assert text.replace("\r\n", "\n") == source


def test_readme_tells_the_user_how_to_use_horix(archive):
    text = archive.read("README.txt").decode("utf-8-sig")
    for needed in ["Horix.exe", "drag", "right-click", "Escape",
                   "T.dat", "Miao.dat", "Fen.dat", "Shi.dat", "Tian.dat",
                   "设置", "字体设置", "颜色设置"]:
        assert needed in text, f"README does not mention {needed!r}"


# --- the exe, as objdump sees it --------------------------------------------

def test_exe_is_a_32_bit_windows_gui_program(objdump):
    assert re.search(r"file format pei-i386\b", objdump), "not an i386 PE image"
    assert re.search(r"^Magic\s+010b\b", objdump, re.M), "not PE32 (PE32+ is 020b)"
    assert re.search(r"^Subsystem\s+00000002\b", objdump, re.M), "subsystem is not Windows GUI"


def test_exe_imports_only_dlls_every_windows_has(objdump):
    dlls = [name.strip() for name in re.findall(r"^\s*DLL Name:\s*(\S+)", objdump, re.M)]
    assert any(d.lower() == "kernel32.dll" for d in dlls), f"import table not read: {dlls}"
    runtime = [d for d in dlls if COMPILER_RUNTIME.match(d)]
    assert not runtime, f"compiler runtime DLLs not linked statically: {runtime}"
    foreign = [d for d in dlls
               if d.lower() not in SYSTEM_DLLS and not d.lower().startswith("api-ms-win-crt-")]
    assert not foreign, f"imports DLLs Windows does not have: {foreign}"


# --- the exe's own headers and resources ------------------------------------

def test_headers_agree_with_objdump(image):
    assert image.machine == pe_image.MACHINE_I386
    assert image.magic == pe_image.PE32_MAGIC
    assert image.subsystem == 2


def test_exe_carries_the_program_icon(image):
    groups = image.of_type(pe_image.RT_GROUP_ICON)
    assert [g.name for g in groups if g.name == IDR_MAINFRAME], (
        f"no icon group {IDR_MAINFRAME}; icon groups: {[g.name for g in groups]}")
    icon_ids = {r.name for r in image.of_type(pe_image.RT_ICON)}
    group = next(g for g in groups if g.name == IDR_MAINFRAME).data
    # GRPICONDIR: reserved, type 1, count; then 14-byte entries ending in the icon id.
    assert group[:4] == b"\0\0\1\0", "icon group header is not an icon directory"
    count = int.from_bytes(group[4:6], "little")
    assert count > 0, "icon group holds no image"
    for i in range(count):
        entry = group[6 + 14 * i:6 + 14 * (i + 1)]
        assert int.from_bytes(entry[12:14], "little") in icon_ids, "icon group names a missing image"


def test_exe_carries_a_version_resource_of_this_release(image):
    versions = image.of_type(pe_image.RT_VERSION)
    assert versions, "no version resource"
    data = versions[0].data
    major, minor, patch = (int(p) for p in version().split("."))
    assert pe_image.fixed_file_version(data)[:3] == (major, minor, patch)
    strings = pe_image.version_strings(data)
    assert strings.get("ProductName") == "Horix", strings
    assert strings.get("FileVersion", "").startswith(version()), strings
