#include "tests/win/message_boxes.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "tests/win/child_windows.h"
#include "tests/win/test_windows.h"
#include "tests/win/wine_deviations.h"
#include "win/message_box_warm_up.h"
#include "win/module.h"

namespace win_test {

std::mutex RecordedBoxes::mutex_;
std::vector<Box> RecordedBoxes::boxes_;

namespace {

// The control that holds a message box's text, on Windows and under Wine.
constexpr int kMessageTextId = 0xFFFF;
constexpr UINT kTakeNote = WM_APP + 0x4E;

// The annotation: a message-only window on the thread that set it, which
// computes the note there when the watcher asks.
struct Annotation {
  HWND window = nullptr;
  DWORD thread = 0;
  std::function<std::wstring()> note;
};
std::mutex annotationMutex;
Annotation annotation;

LRESULT CALLBACK AnnotationProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg != kTakeNote) return DefWindowProcW(hwnd, msg, wp, lp);
  std::function<std::wstring()> note;
  {
    const std::lock_guard<std::mutex> lock(annotationMutex);
    note = annotation.note;
  }
  if (note) *reinterpret_cast<std::wstring*>(lp) = note();
  return 0;
}

// What the annotation says of a box on `thread`: asked on that thread,
// which takes sent messages inside the box's message loop.
std::wstring NoteFor(DWORD thread) {
  HWND window;
  {
    const std::lock_guard<std::mutex> lock(annotationMutex);
    if (!annotation.window || annotation.thread != thread) return L"";
    window = annotation.window;
  }
  std::wstring note;
  DWORD_PTR ignored = 0;
  SendMessageTimeoutW(window, kTakeNote, 0, reinterpret_cast<LPARAM>(&note),
                      SMTO_NORMAL, 10000, &ignored);
  return note;
}

// The stored text of a window; sends nothing to its thread.
std::wstring StoredText(HWND window) {
  wchar_t text[1024] = {};
  const int n = InternalGetWindowText(window, text, 1024);
  return std::wstring(text, n > 0 ? n : 0);
}

HWND MessageTextOf(HWND dialog) {
  for (HWND child : child_windows::Children(dialog)) {
    if (GetDlgCtrlID(child) == kMessageTextId &&
        lstrcmpiW(ClassOf(child).c_str(), L"Static") == 0) {
      return child;
    }
  }
  return nullptr;
}

BOOL CALLBACK FindMessageBox(HWND window, LPARAM found) {
  DWORD pid = 0;
  GetWindowThreadProcessId(window, &pid);
  if (pid == GetCurrentProcessId() && IsWindowVisible(window) &&
      IsMessageBox(window)) {
    *reinterpret_cast<HWND*>(found) = window;
    return FALSE;
  }
  return TRUE;
}

// The pixels and mask of an icon, as 32-bit rows.
std::vector<uint32_t> IconBits(HICON icon) {
  std::vector<uint32_t> bits;
  ICONINFO info = {};
  if (!icon || !GetIconInfo(icon, &info)) return bits;
  const HDC screen = GetDC(nullptr);
  for (const HBITMAP bitmap : {info.hbmColor, info.hbmMask}) {
    BITMAP bm = {};
    if (!bitmap || !GetObjectW(bitmap, sizeof bm, &bm)) continue;
    BITMAPINFO bi = {};
    bi.bmiHeader.biSize = sizeof bi.bmiHeader;
    bi.bmiHeader.biWidth = bm.bmWidth;
    bi.bmiHeader.biHeight = bm.bmHeight;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    bi.bmiHeader.biCompression = BI_RGB;
    const size_t start = bits.size();
    bits.resize(start + static_cast<size_t>(bm.bmWidth) * bm.bmHeight + 2);
    bits[start] = static_cast<uint32_t>(bm.bmWidth);
    bits[start + 1] = static_cast<uint32_t>(bm.bmHeight);
    GetDIBits(screen, bitmap, 0, static_cast<UINT>(bm.bmHeight),
              bits.data() + start + 2, &bi, DIB_RGB_COLORS);
  }
  ReleaseDC(nullptr, screen);
  if (info.hbmColor) DeleteObject(info.hbmColor);
  if (info.hbmMask) DeleteObject(info.hbmMask);
  return bits;
}

// Whether two icons are the same: the same handle, or the same image (two
// threads that load a shared system icon at once may each get a handle).
bool SameIcon(HICON a, HICON b) {
  if (a == b) return a != nullptr;
  const std::vector<uint32_t> bits = IconBits(a);
  return !bits.empty() && bits == IconBits(b);
}

// The MB_ type of a box, read from its buttons and its icon.
UINT TypeOf(HWND box) {
  std::vector<int> buttons;
  HICON icon = nullptr;
  bool hasIcon = false;
  for (HWND child : child_windows::Children(box)) {
    if (!IsWindowVisible(child)) continue;
    const std::wstring cls = ClassOf(child);
    if (lstrcmpiW(cls.c_str(), L"Button") == 0) {
      buttons.push_back(GetDlgCtrlID(child));
    } else if (lstrcmpiW(cls.c_str(), L"Static") == 0 &&
               (GetWindowLongW(child, GWL_STYLE) & SS_TYPEMASK) == SS_ICON) {
      hasIcon = true;
      DWORD_PTR answer = 0;
      SendMessageTimeoutW(child, STM_GETICON, 0, 0, SMTO_NORMAL, 5000, &answer);
      icon = reinterpret_cast<HICON>(answer);
    }
  }
  UINT type = buttons == std::vector<int>{IDOK} ? MB_OK : kUnknownButtons;
  if (hasIcon) {
    struct Known {
      LPCWSTR id;
      UINT flag;
    };
    const Known known[] = {{IDI_WARNING, MB_ICONWARNING},
                           {IDI_ERROR, MB_ICONERROR},
                           {IDI_INFORMATION, MB_ICONINFORMATION},
                           {IDI_QUESTION, MB_ICONQUESTION}};
    UINT iconFlag = kUnknownIcon;
    for (const Known& k : known) {
      if (SameIcon(icon, LoadIconW(nullptr, k.id))) iconFlag = k.flag;
    }
    type |= iconFlag;
  }
  return type;
}

}  // namespace

bool IsMessageBox(HWND window) {
  return ClassOf(window) == L"#32770" && MessageTextOf(window) != nullptr;
}

HWND MessageBoxOnScreen() {
  HWND box = nullptr;
  EnumWindows(&FindMessageBox, reinterpret_cast<LPARAM>(&box));
  return box;
}

RecordedBoxes::RecordedBoxes() {
  Take();
  // What the boxes of the test's threads need is made ready before the
  // watcher's thread exists, as start-up does before its threads. Under
  // Wine 8 a test program hung now and then when the first lookup of
  // those classes (which loads the common controls' and registers them)
  // ran while the watcher's thread was new: the main thread waited for
  // good in a one-time set-up of win32u (gdb: pthread_once under
  // NtUserRegisterClassExWOW), the watcher's thread in a wait of its own.
  win::WarmUpMessageBoxes();
  kBoxClassesBeforeWatcher.Use();
  stop_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  thread_ = CreateThread(nullptr, 0, &RecordedBoxes::Run, this, 0, nullptr);
  if (!thread_) ADD_FAILURE() << "cannot start the message box watcher";
}

RecordedBoxes::~RecordedBoxes() {
  SetEvent(stop_);
  if (thread_) {
    WaitForSingleObject(thread_, INFINITE);
    CloseHandle(thread_);
  }
  CloseHandle(stop_);
}

DWORD WINAPI RecordedBoxes::Run(void* self) {
  static_cast<RecordedBoxes*>(self)->Watch();
  return 0;
}

void RecordedBoxes::Watch() {
  for (;;) {
    HWND box = MessageBoxOnScreen();
    if (!box) {
      // Looks again as soon as it is stopped, and stops only when no box
      // is left open.
      if (WaitForSingleObject(stop_, 5) == WAIT_OBJECT_0) {
        box = MessageBoxOnScreen();
        if (!box) return;
      } else {
        continue;
      }
    }
    // Visible, so the system has filled it in.
    Box seen{GetWindow(box, GW_OWNER), StoredText(MessageTextOf(box)),
             StoredText(box), TypeOf(box),
             NoteFor(GetWindowThreadProcessId(box, nullptr))};
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      boxes_.push_back(std::move(seen));
    }
    PostMessageW(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
                 reinterpret_cast<LPARAM>(child_windows::WithId(box, IDOK)));
    const ULONGLONG asked = GetTickCount64();
    while (IsWindow(box)) {
      if (GetTickCount64() - asked > 10000) {
        ADD_FAILURE() << "a message box did not close on OK";
        break;
      }
      Sleep(1);
    }
  }
}

void RecordedBoxes::Annotate(std::function<std::wstring()> note) {
  static const ATOM cls = [] {
    WNDCLASSW wc = {};
    wc.lpfnWndProc = &AnnotationProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"HorixTestAnnotation";
    return RegisterClassW(&wc);
  }();
  HWND old = nullptr;
  HWND made = nullptr;
  if (note) {
    made =
        CreateWindowExW(0, MAKEINTATOM(cls), L"", 0, 0, 0, 0, 0, HWND_MESSAGE,
                        nullptr, GetModuleHandleW(nullptr), nullptr);
  }
  {
    const std::lock_guard<std::mutex> lock(annotationMutex);
    old = annotation.window;
    annotation.window = made;
    annotation.thread = made ? GetCurrentThreadId() : 0;
    annotation.note = std::move(note);
  }
  if (old) DestroyWindow(old);
}

std::vector<Box> RecordedBoxes::Take() {
  const std::lock_guard<std::mutex> lock(mutex_);
  std::vector<Box> taken;
  taken.swap(boxes_);
  return taken;
}

std::vector<std::wstring> TextsOwnedBy(const std::vector<Box>& boxes,
                                       HWND owner) {
  std::vector<std::wstring> texts;
  for (const Box& box : boxes) {
    if (box.owner != owner) continue;
    texts.push_back(box.text);
    EXPECT_EQ(box.caption, win::ApplicationName());
    EXPECT_EQ(box.type, static_cast<UINT>(MB_OK | MB_ICONWARNING));
  }
  return texts;
}

}  // namespace win_test
