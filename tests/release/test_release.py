"""The release zip: what a Windows user downloads.

Builds it with scripts/release.sh from the win32 tree that the other tiers
test, and checks that it holds that tree's exe, its contents, the SHA256SUMS beside it, the
README's text and the exe: a 32-bit GUI program with a version resource
and the icon, importing only DLLs that every Windows has, built for
address-space randomisation and no-execute data, with a right checksum. The 64-bit build (build/win64, or HORIX_WIN64_EXE) is
checked for the same protections with the 64-bit address space.

Run: /usr/bin/python3 -m pytest -p no:cacheprovider -q tests/release
"""

import os
import re
import subprocess
import zipfile
from pathlib import Path

import pytest

import pe_image
from resource_ids import resource_id

ROOT = Path(__file__).resolve().parents[2]
IDR_MAINFRAME = resource_id("IDR_MAINFRAME")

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
def release_printed():
    """What scripts/release.sh printed (SHA256SUMS, then the zip's path)."""
    done = subprocess.run(["bash", str(ROOT / "scripts/release.sh")], cwd=ROOT,
                          capture_output=True, text=True)
    assert done.returncode == 0, f"release.sh failed:\n{done.stderr[-4000:]}"
    return done.stdout


@pytest.fixture(scope="module")
def zip_path(release_printed):
    return Path(release_printed.strip().splitlines()[-1])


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
    # Its words are matched: in English, whatever the locale.
    done = subprocess.run(["i686-w64-mingw32-objdump", "-p", str(exe_file)],
                          capture_output=True, text=True,
                          env=dict(os.environ, LC_ALL="C"))
    return done.stdout if done.returncode == 0 else ""


@pytest.fixture(scope="module")
def image(exe_file):
    return pe_image.parse(exe_file.read_bytes())


@pytest.fixture(scope="module")
def exe64_file():
    given = os.environ.get("HORIX_WIN64_EXE")
    if given:
        return Path(given)
    path = ROOT / "build/win64/app/Horix.exe"
    if not path.exists():
        done = subprocess.run(["bash", str(ROOT / "scripts/build.sh"), "win64"], cwd=ROOT,
                              capture_output=True, text=True)
        assert done.returncode == 0, f"build.sh win64 failed:\n{done.stderr[-4000:]}"
    return path


# --- the zip ----------------------------------------------------------------

def test_zip_is_named_after_the_version_and_holds_exactly_the_exe_and_readme(zip_path, archive):
    assert zip_path.name == f"Horix-{version()}.zip"
    assert sorted(archive.namelist()) == ["Horix.exe", "README.txt"]
    for info in archive.infolist():
        assert info.file_size > 0, f"{info.filename} is empty"


def test_zip_holds_the_exe_of_the_win32_tree_that_the_tests_run(archive):
    assert archive.read("Horix.exe") == (ROOT / "build/win32/app/Horix.exe").read_bytes(), \
        "the zip's Horix.exe is not build/win32/app/Horix.exe, the exe the other tiers test"


def test_sha256sums_beside_the_zip_holds_the_zip_and_exe_sums(zip_path, archive, release_printed,
                                                               tmp_path):
    text = (zip_path.parent / "SHA256SUMS").read_text(encoding="ascii")
    lines = text.splitlines()
    assert text.endswith("\n") and all(re.fullmatch(r"[0-9a-f]{64}  \S+", l) for l in lines), text
    assert [l.split()[1] for l in lines] == [zip_path.name, "Horix.exe"], text
    assert release_printed.startswith(text), "release.sh does not print SHA256SUMS"
    # With the exe unzipped beside the zip, sha256sum checks both.
    archive.extract("Horix.exe", tmp_path)
    (tmp_path / zip_path.name).write_bytes(zip_path.read_bytes())
    (tmp_path / "SHA256SUMS").write_text(text, encoding="ascii")
    run = subprocess.run(["sha256sum", "--check", "--strict", "SHA256SUMS"], cwd=tmp_path,
                         capture_output=True, text=True, env=dict(os.environ, LC_ALL="C"))
    assert run.returncode == 0, run.stdout + run.stderr
    assert run.stdout.splitlines() == [f"{zip_path.name}: OK", "Horix.exe: OK"]


def test_readme_is_windows_text_made_from_the_checked_in_readme(archive):
    raw = archive.read("README.txt")
    assert raw.startswith(b"\xef\xbb\xbf"), "no UTF-8 byte order mark"
    assert b"\n" not in raw.replace(b"\r\n", b""), "a line ends without CR"
    assert b"\r" not in raw.replace(b"\r\n", b""), "a stray CR"
    text = raw[3:].decode("utf-8")
    source = (ROOT / "release/README.txt").read_text(encoding="utf-8")
    assert "@VERSION@" in source
    assert text.replace("\r\n", "\n") == source.replace("@VERSION@", version())


def test_readme_tells_the_user_how_to_use_horix(archive):
    text = archive.read("README.txt").decode("utf-8-sig")
    for needed in ["Horix.exe", "drag", "right-click", "Escape",
                   "T.dat", "Miao.dat", "Fen.dat", "Shi.dat", "Tian.dat",
                   "设置", "字体设置", "颜色设置",
                   "SHA256SUMS", "certutil -hashfile Horix.exe SHA256"]:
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


# The protections Windows applies only to images that ask for them, as
# objdump names them: (flag, objdump's name, 32-bit, 64-bit).
PROTECTIONS = [
    (pe_image.DLL_DYNAMIC_BASE, "DYNAMIC_BASE", True, True),
    (pe_image.DLL_NX_COMPAT, "NX_COMPAT", True, True),
    (pe_image.DLL_TERMINAL_SERVER_AWARE, "TERMINAL_SERVICE_AWARE", True, True),
    # A 32-bit address space has no high half to randomise into.
    (pe_image.DLL_HIGH_ENTROPY_VA, "HIGH_ENTROPY_VA", False, True),
]


@pytest.mark.parametrize("flag,name,wanted", [(f, n, w32) for f, n, w32, _ in PROTECTIONS],
                         ids=[p[1] for p in PROTECTIONS])
def test_release_exe_asks_for_the_protections(objdump, image, flag, name, wanted):
    assert bool(image.dll_characteristics & flag) == wanted, (
        f"DllCharacteristics {image.dll_characteristics:#06x}: {name} should be {wanted}")
    listed = re.search(r"^DllCharacteristics\s+[0-9a-f]+\n((?:\s+[A-Z_]+\n)*)", objdump, re.M)
    assert listed, "objdump shows no DllCharacteristics"
    assert (name in listed.group(1).split()) == wanted, listed.group(0)


@pytest.mark.parametrize("flag,name,wanted", [(f, n, w64) for f, n, _, w64 in PROTECTIONS],
                         ids=[p[1] for p in PROTECTIONS])
def test_64_bit_exe_asks_for_the_protections(exe64_file, flag, name, wanted):
    image = pe_image.parse(exe64_file.read_bytes())
    assert image.magic == pe_image.PE32_PLUS_MAGIC, "not a PE32+ image"
    assert bool(image.dll_characteristics & flag) == wanted, (
        f"DllCharacteristics {image.dll_characteristics:#06x}: {name} should be {wanted}")


def test_exe_leaves_the_common_dialog_library_until_a_chooser_opens(objdump):
    # It is loaded from the system folder when a font or colour chooser is
    # first opened; at start-up it would map the shell and printing with it.
    dlls = [name.strip().lower() for name in re.findall(r"^\s*DLL Name:\s*(\S+)", objdump, re.M)]
    assert "kernel32.dll" in dlls, f"import table not read: {dlls}"
    assert "comdlg32.dll" not in dlls


# --- the exe's own headers and resources ------------------------------------

def test_headers_agree_with_objdump(image):
    assert image.machine == pe_image.MACHINE_I386
    assert image.magic == pe_image.PE32_MAGIC
    assert image.subsystem == 2


def test_exe_checksum_is_the_one_computed_from_the_file(exe_file, image):
    # Windows checks it only for drivers and the DLLs it loads at boot;
    # tools that check images (MapFileAndCheckSum) expect it to be right.
    assert image.checksum != 0, "no checksum"
    computed = pe_image.checksum(exe_file.read_bytes())
    assert image.checksum == computed, f"stored {image.checksum:#010x}, computed {computed:#010x}"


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


def test_every_version_the_release_shows_is_the_one_in_VERSION(zip_path, archive, image):
    v = version()
    major, minor, patch = (int(p) for p in v.split("."))
    versions = image.of_type(pe_image.RT_VERSION)
    assert versions, "no version resource"
    strings = pe_image.version_strings(versions[0].data)
    assert strings.get("ProductName") == "Horix", strings
    manifests = image.of_type(pe_image.RT_MANIFEST)
    assert manifests, "no manifest"
    identity = re.search(r'<assemblyIdentity[^>]*\bname="Horix"[^>]*>',
                         manifests[0].data.decode("utf-8"))
    assert identity, "the manifest names no Horix assembly"
    readme = re.search(r"^Version (\S+)\r$", archive.read("README.txt").decode("utf-8-sig"), re.M)
    # (where, what it shows, what VERSION makes of it)
    shown = [
        ("the zip's name", zip_path.name, f"Horix-{v}.zip"),
        ("the exe's fixed file version", pe_image.fixed_file_version(versions[0].data),
         (major, minor, patch, 0)),
        ("the exe's FileVersion", strings.get("FileVersion"), v),
        ("the exe's ProductVersion", strings.get("ProductVersion"), v),
        ("the exe's manifest", re.search(r'\bversion="([^"]*)"', identity.group(0)).group(1),
         f"{v}.0"),
        ("the README", readme and readme.group(1), v),
    ]
    wrong = [f"{where}: {got!r}, not {wanted!r}" for where, got, wanted in shown if got != wanted]
    assert not wrong, "; ".join(wrong)


def test_the_version_is_written_only_in_VERSION():
    # The sources of the exe, the README and the scripts take it from there.
    v = version()
    comma = ", ".join(v.split("."))
    files = subprocess.run(["git", "ls-files", "CMakeLists.txt", "cmake", "app", "res",
                            "release", "scripts"], cwd=ROOT, check=True,
                           capture_output=True, text=True).stdout.split()
    assert "res/horix.rc" in files, files
    holding = [f for f in files if (ROOT / f).exists() and
               re.search(rf"(?<![\d.]){re.escape(v)}(?![\d])|(?<!\d){re.escape(comma)}(?!\d)",
                         (ROOT / f).read_bytes().decode("utf-8", "replace"))]
    assert not holding, f"{v} written in {holding}"
