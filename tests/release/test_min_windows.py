"""The first Windows the release exe starts on. Every function it imports,
from the 32-bit release exe and the 64-bit build alike, is looked up in a
table of the first Windows that has it, as Microsoft's documentation gives
it ("Minimum supported client"); the latest of those, and the versions in
the exe's header, must be what the user README's requirement line names.
An import the table does not know fails the check until it is added.

Run with the release tier:
/usr/bin/python3 -m pytest -p no:cacheprovider -q tests/release
"""

import os
import re
import subprocess
from pathlib import Path

import pytest

import pe_image

ROOT = Path(__file__).resolve().parents[2]

WINDOWS = {
    (5, 0): "Windows 2000",
    (5, 1): "Windows XP",
    (6, 0): "Windows Vista",
    (6, 1): "Windows 7",
    (6, 2): "Windows 8",
}
W2000, XP, VISTA, WIN8 = (5, 0), (5, 1), (6, 0), (6, 2)


def _names(text):
    return text.split()


# The first Windows of each function, by DLL. A function listed for a later
# Windows than it came with only makes the check stricter.
FIRST_WINDOWS = {
    "kernel32.dll": {
        W2000: _names("""
            CreateEventA DuplicateHandle FileTimeToLocalFileTime
            FileTimeToSystemTime FindClose FindFirstFileW GetHandleInformation
            GetSystemDirectoryW GetSystemTimeAsFileTime IsDBCSLeadByteEx
            lstrcmpW MulDiv MultiByteToWideChar OutputDebugStringA
            WideCharToMultiByte"""),
        XP: _names("""
            AddVectoredExceptionHandler CloseHandle CreateFileW
            CreateSemaphoreA DeleteCriticalSection DeleteFileW
            EnterCriticalSection FlushFileBuffers FreeLibrary
            GetCurrentProcess GetCurrentProcessId GetCurrentThread
            GetCurrentThreadId GetFileAttributesW GetLastError GetModuleFileNameW
            GetModuleHandleA GetModuleHandleW GetProcAddress
            GetProcessAffinityMask GetStartupInfoW GetThreadContext
            GetThreadPriority InitializeCriticalSection IsDebuggerPresent
            LeaveCriticalSection LoadLibraryA LoadLibraryExW LoadLibraryW
            LocalFree OpenProcess RaiseException ReadFile ReleaseSemaphore
            RemoveVectoredExceptionHandler ResetEvent ResumeThread
            RtlCaptureContext RtlLookupFunctionEntry RtlUnwindEx
            RtlVirtualUnwind SetDllDirectoryW SetEndOfFile SetEvent
            SetFileAttributesW SetFilePointer SetLastError SetProcessAffinityMask
            SetThreadContext SetThreadPriority SetUnhandledExceptionFilter
            Sleep SuspendThread TlsAlloc TlsGetValue TlsSetValue
            TryEnterCriticalSection VirtualProtect VirtualQuery
            WaitForMultipleObjects WaitForSingleObject WriteFile
            __C_specific_handler"""),
        VISTA: _names("""
            AcquireSRWLockExclusive AcquireSRWLockShared
            GetFileInformationByHandleEx GetTickCount64 InitOnceExecuteOnce
            RegisterApplicationRestart ReleaseSRWLockExclusive
            ReleaseSRWLockShared SetFileInformationByHandle"""),
        # Windows Vista SP2 and Windows 7 have these only with the 2011
        # loader update (KB2533623): without it the loader refuses to start
        # an exe that imports them.
        WIN8: _names("AddDllDirectory RemoveDllDirectory SetDefaultDllDirectories"),
    },
    "user32.dll": {
        W2000: _names("""
            BeginPaint CallNextHookEx ClientToScreen DialogBoxParamW DrawIcon
            EndDialog EndPaint EqualRect FillRect GetClassInfoExW GetClassNameW
            GetClientRect GetDC GetDlgItem LoadStringW SetWindowsHookExW
            UnhookWindowsHookEx
            GetMonitorInfoW GetSystemMetrics GetWindow GetWindowLongPtrW
            GetWindowLongW GetWindowRect InvalidateRect IsIconic
            IsWindowEnabled IsWindowVisible KillTimer LoadCursorW LoadIconW MessageBoxW
            MonitorFromWindow MoveWindow OffsetRect ReleaseCapture ReleaseDC
            SendMessageW SetCapture SetCursor SetLayeredWindowAttributes
            SetTimer SetWindowLongPtrW SetWindowLongW SetWindowPos
            UpdateWindow"""),
    },
    "gdi32.dll": {
        W2000: _names("""
            BitBlt CreateCompatibleDC CreateDIBSection CreateFontIndirectW
            CreateSolidBrush DeleteDC DeleteObject ExtTextOutW GetDeviceCaps
            GetObjectW GetTextExtentPoint32W SelectObject SetBkColor
            SetBkMode SetROP2 SetTextColor TextOutW"""),
    },
    "advapi32.dll": {
        XP: _names("GetSecurityDescriptorControl GetSecurityInfo SetSecurityInfo"),
    },
    "comctl32.dll": {
        VISTA: _names("InitCommonControlsEx"),
    },
    # The C runtime that MinGW-w64 links against: the system's msvcrt.dll,
    # which Microsoft documents as a whole, not function by function. Every
    # function here is in the msvcrt.dll of Windows XP.
    "msvcrt.dll": {
        XP: _names("""
            ___lc_codepage_func ___mb_cur_max_func __iob_func __mb_cur_max
            __p__commode __p__fmode __p__wcmdln __set_app_type
            __setusermatherr __wgetmainargs __winitenv _amsg_exit
            _beginthreadex _cexit _close _commode _endthreadex _errno _fmode
            _initterm _iob _onexit _read _setjmp _setjmp3 _strdup _ultoa
            _wcmdln abort atoi calloc exit fprintf fputc fputs free fwrite
            localeconv longjmp malloc memchr memcmp memcpy memmove memset
            printf realloc setlocale signal strchr strcmp strerror strlen
            strncmp vfprintf wcslen wcsncpy"""),
    },
}


def first_windows(dll, name):
    for version, names in FIRST_WINDOWS.get(dll.lower(), {}).items():
        if name in names:
            return version
    return None


def _build(tree):
    done = subprocess.run(["bash", str(ROOT / "scripts/build.sh"), tree], cwd=ROOT,
                          capture_output=True, text=True)
    assert done.returncode == 0, f"build.sh {tree} failed:\n{done.stderr[-4000:]}"


def _release_exe():
    """The 32-bit release exe: the build that scripts/release.sh zips."""
    path = ROOT / "build/win32/app/Horix.exe"
    if not path.exists():
        _build("win32")
    return path.read_bytes()


def _win64_exe():
    given = os.environ.get("HORIX_WIN64_EXE")
    path = Path(given) if given else ROOT / "build/win64/app/Horix.exe"
    if not path.exists():
        _build("win64")
    return path.read_bytes()


@pytest.fixture(scope="module")
def exes():
    return {"32-bit release exe": _release_exe(), "64-bit exe": _win64_exe()}


def readme_minimum():
    """The Windows the user README's requirement line names first."""
    text = (ROOT / "release/README.txt").read_text(encoding="utf-8")
    line = re.search(r"^Requirements: (Windows \w+) or later\b.*$", text, re.M)
    assert line, "release/README.txt has no line 'Requirements: Windows ... or later'"
    named = [v for v, n in WINDOWS.items() if n == line.group(1)]
    assert named, f"unknown Windows in {line.group(0)!r}"
    return named[0]


def test_every_import_has_a_first_windows_in_the_table(exes):
    unknown = {f"{label}: {i.dll}!{i.name}"
               for label, data in exes.items() for i in pe_image.imports(data)
               if first_windows(i.dll, i.name) is None}
    assert not unknown, ("imports missing from FIRST_WINDOWS (add each with the first "
                         f"Windows that has it): {sorted(unknown)}")


def test_the_readme_names_the_first_windows_that_has_every_import(exes):
    latest = {}
    for label, data in exes.items():
        for i in pe_image.imports(data):
            version = first_windows(i.dll, i.name)
            if version is not None:
                latest.setdefault(version, []).append(f"{i.dll}!{i.name}")
    needed = max(latest)
    assert readme_minimum() == needed, (
        f"the imports need {WINDOWS[needed]} ({sorted(set(latest[needed]))}); "
        f"release/README.txt names {WINDOWS[readme_minimum()]}")


def test_the_header_asks_for_no_later_windows(exes):
    minimum = readme_minimum()
    for label, data in exes.items():
        versions = pe_image.required_versions(data)
        for field, version in versions.items():
            assert version <= minimum, (
                f"{label}: its header's {field} version {version} is later than "
                f"{WINDOWS[minimum]}")
