/*
 * Gives Windows tests a clock they control, scratch folders, and ways to drive and check real
 * windows and dialogs. A modal dialog blocks the test that opens it, so the test's steps run from
 * inside the dialog's own message loop, by a timer or a posted message, while a separate thread
 * records message boxes and answers them with OK. What a window shows is checked by drawing the
 * expected number into an image and comparing pixels. Long runs compare the process's object and
 * memory counts after a warm-up with those at the end. Windows, their timers and their steps
 * belong to the thread that made them; the clock and the list of recorded boxes are shared between
 * threads under mutexes.
 */
#include "tests/win/win_test_support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ostream>

#include "tests/win/child_windows.h"
#include "tests/win/process_counts.h"
#include "time/local_clock.h"
#include "time/tick_schedule.h"
#include "time/remaining.h"
#include "win/message_box_warm_up.h"
#include "win/module.h"
#include "win/unique_gdi.h"

namespace win_test {

// ------------------------------------------------------------- the time

TestTime::TestTime()
    : second_(FromParts(2025, 6, 15, 10, 20, 30)),
      millisecond_(kTickMarginMilliseconds),
      target_(AddDays(second_, 5.5)) {}

// The returned function keeps a pointer to this object, so the TestTime must outlive every window
// that holds the clock.
Clock TestTime::clock() {
  return [this] { return Read(); };
}

// Takes no lock itself: callers hold mutex_. With millisecond_ 900 and 250 ms elapsed, total is
// 1150, so `local` is one second after second_, while `milliseconds` carries the full 1150.
ClockReading TestTime::ReadAt(int64_t system) const {
  // startedAt_ counts only while the clock runs; in the other states the time stands at second_
  // plus millisecond_.
  const int64_t elapsed = state_ == State::Running ? system - startedAt_ : 0;
  const int64_t total = millisecond_ + elapsed;
  const int64_t seconds = FloorDivide(total, 1000);
  ClockReading reading;
  // Within the first second second_ is returned untouched, so a test gets back exactly the value
  // it set, with no rounding from the day arithmetic.
  reading.local =
      seconds == 0 ? second_ : AddDays(second_, seconds / 86400.0);
  // 25569: 1970-01-01 as a day number. For a test's moment before 1899
  // the count is off by whole days, which no window sees.
  reading.milliseconds =
      std::llround((second_.date - 25569.0) * 86400.0) * 1000 + total;
  return reading;
}

// What a window's clock calls. The first read after RunFrom takes its own system reading as the
// start, so it reports exactly the moment that was set.
ClockReading TestTime::Read() {
  // One reading of the system clock, also when this one starts the clock.
  const int64_t system = ClockMilliseconds();
  const std::lock_guard<std::mutex> lock(mutex_);
  if (state_ == State::StartsOnRead) {
    state_ = State::Running;
    startedAt_ = system;
  }
  last_ = ReadAt(system);
  return last_;
}

// The reading Read last handed out. It lets a test work from the very moment the window saw, which
// a new reading of a running clock would not give.
ClockReading TestTime::LastRead() const {
  const std::lock_guard<std::mutex> lock(mutex_);
  return last_;
}

// Looks at the time without touching it: a clock waiting for its first read is not started, and
// LastRead keeps its value.
TargetTime TestTime::now() const {
  const int64_t system = ClockMilliseconds();
  const std::lock_guard<std::mutex> lock(mutex_);
  return ReadAt(system).local;
}

// Stops a running clock as well. The old startedAt_ may stay, because ReadAt ignores it unless the
// clock runs.
void TestTime::SetNow(const TargetTime& now) {
  const std::lock_guard<std::mutex> lock(mutex_);
  second_ = now;
  millisecond_ = kTickMarginMilliseconds;
  state_ = State::Standing;
}

// The clock stands at this moment until the next Read, so the time a test spends on creating its
// window is not counted.
void TestTime::RunFrom(const TargetTime& now, int32_t millisecond) {
  const std::lock_guard<std::mutex> lock(mutex_);
  second_ = now;
  millisecond_ = millisecond;
  state_ = State::StartsOnRead;
}

// Moves only the base second; a running clock runs on and a standing one stands. The division is
// by 86400.0 because an integer division would turn any step shorter than a day into 0.
void TestTime::Advance(int seconds) {
  const std::lock_guard<std::mutex> lock(mutex_);
  second_ = AddDays(second_, seconds / 86400.0);
}

// The number a window should show at this moment. It goes through now(), so asking neither starts
// the clock nor changes LastRead.
int32_t TestTime::NumberOf(TimeUnit unit) const {
  return ComponentOf(ComputeRemaining(target_.Load(), now()), unit);
}

// ------------------------------------------------------------------ files

TempFolder::TempFolder() {
  // Keeps the folders of one process apart; the process id in the name keeps apart test programs
  // that run at the same time.
  static std::atomic<int> counter{0};
  wchar_t temp[MAX_PATH];
  GetTempPathW(MAX_PATH, temp);
  for (;;) {
    // The path ends in a backslash, so a file name can be appended to it directly.
    path_ = std::wstring(temp) + L"horix-test-" +
            std::to_wstring(GetCurrentProcessId()) + L"-" +
            std::to_wstring(++counter) + L"\\";
    if (CreateDirectoryW(path_.c_str(), nullptr)) break;
    // Only a folder left under the same name is worth another try with the next number. Any other
    // error would come back each time and the loop would not end.
    if (GetLastError() != ERROR_ALREADY_EXISTS) {
      ADD_FAILURE() << "cannot create a temporary folder";
      break;
    }
  }
}

// Empties the folder first, since RemoveDirectoryW refuses one with entries. Read-only files
// cannot be deleted until the attribute is cleared, and an entry DeleteFileW refuses is tried as a
// folder, which works only for an empty one.
TempFolder::~TempFolder() {
  for (const std::wstring& name : Names()) {
    const std::wstring path = path_ + name;
    SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    if (!DeleteFileW(path.c_str())) RemoveDirectoryW(path.c_str());
  }
  RemoveDirectoryW(path_.c_str());
}

// Names without the path, files and folders alike. A folder that cannot be searched gives an empty
// list.
std::vector<std::wstring> TempFolder::Names() const {
  std::vector<std::wstring> names;
  WIN32_FIND_DATAW found;
  const HANDLE find = FindFirstFileW((path_ + L"*").c_str(), &found);
  if (find == INVALID_HANDLE_VALUE) return names;
  do {
    const std::wstring name = found.cFileName;
    if (name != L"." && name != L"..") names.push_back(name);
  } while (FindNextFileW(find, &found));
  FindClose(find);
  return names;
}

// Reports a failure as a marker text instead of failing the test, so a caller can compare the
// result directly. Only a missing file is "<missing>"; a missing folder is a different error and
// gives "<unreadable>".
std::string ReadBytes(const std::wstring& path) {
  // Write sharing lets the file be read while another handle has it open for writing.
  const HANDLE file = CreateFileW(path.c_str(), GENERIC_READ,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                  OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    return GetLastError() == ERROR_FILE_NOT_FOUND ? "<missing>"
                                                  : "<unreadable>";
  }
  std::string bytes;
  char buffer[4096];
  DWORD got = 0;
  // At the end of the file ReadFile succeeds with 0 bytes, which ends the loop.
  while (ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0) {
    bytes.append(buffer, got);
  }
  CloseHandle(file);
  return bytes;
}

// Replaces the whole content but keeps a read-only attribute. The ASSERT macros leave only this
// function; the calling test goes on unless it checks for a fatal failure itself.
void WriteBytes(const std::wstring& path, const std::string& bytes) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  // CREATE_ALWAYS is refused on a read-only file, so the attribute goes first and is put back
  // after the write.
  SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
  const HANDLE file =
      CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                  FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE) << GetLastError();
  DWORD written = 0;
  WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written,
            nullptr);
  CloseHandle(file);
  ASSERT_EQ(written, bytes.size());
  // INVALID_FILE_ATTRIBUTES has every bit set, the read-only one too. Without the first test a
  // file that did not exist before would end up read-only.
  if (attributes != INVALID_FILE_ATTRIBUTES &&
      (attributes & FILE_ATTRIBUTE_READONLY)) {
    SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_READONLY);
  }
}

std::string RecordBytes(const SettingsRecord& record) {
  const auto bytes = EncodeSettingsRecord(record);
  return std::string(bytes.begin(), bytes.end());
}

// ---------------------------------------------------------- message boxes

std::mutex RecordedBoxes::mutex_;
// Static, so it outlives a single RecordedBoxes: the watcher's thread adds to it and Take empties
// it, both under mutex_.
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
// Guards `annotation`, which Annotate writes on a test's thread and the watcher's thread reads.
std::mutex annotationMutex;
Annotation annotation;

LRESULT CALLBACK AnnotationProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg != kTakeNote) return DefWindowProcW(hwnd, msg, wp, lp);
  std::function<std::wstring()> note;
  {
    const std::lock_guard<std::mutex> lock(annotationMutex);
    // Copied so that the note runs without the lock. A note that itself called Annotate would
    // otherwise lock the mutex twice on one thread.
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
    // A note belongs to the thread that set it; a box on another thread gets an empty one.
    if (!annotation.window || annotation.thread != thread) return L"";
    window = annotation.window;
  }
  std::wstring note;
  DWORD_PTR ignored = 0;
  // Sent after the lock is released: AnnotationProc takes the same mutex on the other thread, and
  // holding it here would keep the answer back until the ten seconds ran out.
  SendMessageTimeoutW(window, kTakeNote, 0, reinterpret_cast<LPARAM>(&note),
                      SMTO_NORMAL, 10000, &ignored);
  return note;
}

// The stored text of a window; sends nothing to its thread.
std::wstring StoredText(HWND window) {
  // Text beyond 1023 characters is cut; a failure gives an empty string.
  wchar_t text[1024] = {};
  const int n = InternalGetWindowText(window, text, 1024);
  return std::wstring(text, n > 0 ? n : 0);
}

// Null when the dialog has no such control, which is how the searches below tell a message box
// from other dialogs of the same window class. Class names are compared without regard to case, as
// Windows does.
HWND MessageTextOf(HWND dialog) {
  for (HWND child : child_windows::Children(dialog)) {
    if (GetDlgCtrlID(child) == kMessageTextId &&
        lstrcmpiW(ClassOf(child).c_str(), L"Static") == 0) {
      return child;
    }
  }
  return nullptr;
}

// For EnumWindows: returns FALSE to stop at the first match. It writes `found` only on a match, so
// the caller must set it to null beforehand.
BOOL CALLBACK FindMessageBox(HWND window, LPARAM found) {
  DWORD pid = 0;
  GetWindowThreadProcessId(window, &pid);
  // The process test leaves alone the boxes of other programs. The class #32770 is shared by
  // ordinary dialogs, so the message text is needed too.
  if (pid == GetCurrentProcessId() && IsWindowVisible(window) &&
      ClassOf(window) == L"#32770" && MessageTextOf(window)) {
    *reinterpret_cast<HWND*>(found) = window;
    return FALSE;
  }
  return TRUE;
}

// The pixels and mask of an icon, as 32-bit rows.
std::vector<uint32_t> IconBits(HICON icon) {
  // Stays empty when the icon cannot be read, which SameIcon takes as "not the same".
  std::vector<uint32_t> bits;
  ICONINFO info = {};
  if (!icon || !GetIconInfo(icon, &info)) return bits;
  const HDC screen = GetDC(nullptr);
  for (const HBITMAP bitmap : {info.hbmColor, info.hbmMask}) {
    BITMAP bm = {};
    if (!bitmap || !GetObjectW(bitmap, sizeof bm, &bm)) continue;
    BITMAPINFO bi = {};
    // 32 bits for both bitmaps: the one-bit mask is expanded too, and rows of four-byte pixels
    // need no padding.
    bi.bmiHeader.biSize = sizeof bi.bmiHeader;
    bi.bmiHeader.biWidth = bm.bmWidth;
    bi.bmiHeader.biHeight = bm.bmHeight;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    bi.bmiHeader.biCompression = BI_RGB;
    const size_t start = bits.size();
    // Each bitmap is stored as width, height, then pixels, so images of different shape cannot
    // compare equal. A 32 x 32 colour bitmap with its mask gives 2 x (2 + 1024) = 2052 values.
    bits.resize(start + static_cast<size_t>(bm.bmWidth) * bm.bmHeight + 2);
    bits[start] = static_cast<uint32_t>(bm.bmWidth);
    bits[start + 1] = static_cast<uint32_t>(bm.bmHeight);
    GetDIBits(screen, bitmap, 0, static_cast<UINT>(bm.bmHeight),
              bits.data() + start + 2, &bi, DIB_RGB_COLORS);
  }
  ReleaseDC(nullptr, screen);
  // GetIconInfo makes new bitmaps for the caller, who has to delete them; otherwise each
  // comparison would leak GDI objects.
  if (info.hbmColor) DeleteObject(info.hbmColor);
  if (info.hbmMask) DeleteObject(info.hbmMask);
  return bits;
}

// Whether two icons are the same: the same handle, or the same image (two
// threads that load a shared system icon at once may each get a handle).
bool SameIcon(HICON a, HICON b) {
  if (a == b) return a != nullptr;
  const std::vector<uint32_t> bits = IconBits(a);
  // The first test keeps two icons that both failed to read from passing as equal.
  return !bits.empty() && bits == IconBits(b);
}

// The MB_ type of a box, read from its buttons and its icon.
UINT TypeOf(HWND box) {
  std::vector<int> buttons;
  HICON icon = nullptr;
  // Kept apart from the handle: an icon control whose icon cannot be fetched must come out as
  // kUnknownIcon, not as a box without an icon.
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
      // The control's own thread has to answer; the limit keeps the watcher from waiting for good
      // on a thread that is stuck.
      SendMessageTimeoutW(child, STM_GETICON, 0, 0, SMTO_NORMAL, 5000, &answer);
      icon = reinterpret_cast<HICON>(answer);
    }
  }
  // Only a single OK button counts as MB_OK, which is 0. With the warning icon the result is 0 |
  // 0x30, the type TextsOwnedBy expects.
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
      // LoadIconW with a null module returns a shared system icon, which must not be destroyed.
      if (SameIcon(icon, LoadIconW(nullptr, k.id))) iconFlag = k.flag;
    }
    type |= iconFlag;
  }
  return type;
}

}  // namespace

RecordedBoxes::RecordedBoxes() {
  // boxes_ is static, so boxes an earlier test left there are dropped first.
  Take();
  // What the boxes of the test's threads need is made ready before the
  // watcher's thread exists, as start-up does before its threads. Under
  // Wine 8 a test program hung now and then when the first lookup of
  // those classes (which loads the common controls' and registers them)
  // ran while the watcher's thread was new: the main thread waited for
  // good in a one-time set-up of win32u (gdb: pthread_once under
  // NtUserRegisterClassExWOW), the watcher's thread in a wait of its own.
  win::WarmUpMessageBoxes();
  // A manual-reset event: it stays signalled. Watch may close another box after it has seen the
  // stop and then waits again; an event that reset itself would be used up by then and the thread
  // would not end.
  stop_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  thread_ = CreateThread(nullptr, 0, &RecordedBoxes::Run, this, 0, nullptr);
  if (!thread_) ADD_FAILURE() << "cannot start the message box watcher";
}

// Waits for the watcher before closing the event it waits on. The watcher ends only when no box is
// open; what it recorded can still be taken afterwards.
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

// The watcher's thread: looks for a box about every 5 ms, records it, presses OK and waits until
// it is gone.
void RecordedBoxes::Watch() {
  for (;;) {
    HWND box = nullptr;
    EnumWindows(&FindMessageBox, reinterpret_cast<LPARAM>(&box));
    if (!box) {
      // Looks again as soon as it is stopped, and stops only when no box
      // is left open.
      if (WaitForSingleObject(stop_, 5) == WAIT_OBJECT_0) {
        EnumWindows(&FindMessageBox, reinterpret_cast<LPARAM>(&box));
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
      // Recorded before OK is pressed, so the box is already in the list when the MessageBox call
      // returns to the test.
      const std::lock_guard<std::mutex> lock(mutex_);
      boxes_.push_back(std::move(seen));
    }
    // Posted, not sent, so the watcher does not wait on the box's thread and the limit below can
    // take effect.
    PostMessageW(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
                 reinterpret_cast<LPARAM>(child_windows::WithId(box, IDOK)));
    const ULONGLONG asked = GetTickCount64();
    // Until the window is gone the next search would find the same box and record it a second
    // time.
    while (IsWindow(box)) {
      if (GetTickCount64() - asked > 10000) {
        ADD_FAILURE() << "a message box did not close on OK";
        break;
      }
      Sleep(1);
    }
  }
}

// Sets the note for boxes on the calling thread; an empty function removes it. There is one
// annotation for the process, so a new one replaces the old. Replace or remove it on the thread
// that set it, because DestroyWindow fails on another thread's window.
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
  // Outside the lock, since destroying a window runs its procedure, and AnnotationProc takes the
  // same mutex when it is asked for a note.
  if (old) DestroyWindow(old);
}

// Hands over each box once: the swap leaves the shared list empty.
std::vector<Box> RecordedBoxes::Take() {
  const std::lock_guard<std::mutex> lock(mutex_);
  std::vector<Box> taken;
  taken.swap(boxes_);
  return taken;
}

// Also checks, for each box of this owner, that it carries the application's name, the OK button
// and the warning icon. Boxes of other owners are skipped unchecked.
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

// Empties the list for all owners and, unlike TextsOwnedBy, checks neither caption nor type.
std::vector<std::wstring> RecordedBoxes::TakeTexts() {
  std::vector<std::wstring> texts;
  for (const Box& box : Take()) texts.push_back(box.text);
  return texts;
}

// ------------------------------------------------------------ windows

std::wstring ClassOf(HWND window) {
  // Zeroed, so a window that no longer exists gives an empty string.
  wchar_t name[256] = {};
  GetClassNameW(window, name, 256);
  return name;
}

// For a window of this process GetWindowTextW sends a message, so it can wait on the window's
// thread; StoredText does not. Text beyond 255 characters is cut.
std::wstring TextOf(HWND window) {
  wchar_t text[256] = {};
  GetWindowTextW(window, text, 256);
  return text;
}

// Posted, so the key passes through the receiving thread's message loop, where TranslateMessage
// can make a character of it. The low 1 is the repeat count; the top two bits on the key-up say
// that the key was down and is being released.
void PostKey(HWND control, WPARAM key) {
  PostMessageW(control, WM_KEYDOWN, key, 1);
  PostMessageW(control, WM_KEYUP, key, 0xC0000001);
}

void PumpWaiting() {
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
}

// Asks `done` before it looks at the time, so a condition that already holds succeeds even with a
// limit of 0.
bool PumpUntil(const std::function<bool()>& done, DWORD ms) {
  const ULONGLONG start = GetTickCount64();
  while (!done()) {
    if (GetTickCount64() - start > ms) return false;
    PumpWaiting();
    // Wakes at least every 10 ms, because `done` may depend on something that posts no message
    // here, such as another thread or the time.
    if (!done()) MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
  }
  return true;
}

// `wanted` is asked after the message has been dispatched, so its effects are in place when this
// returns true. Messages behind it stay in the queue.
bool DispatchUntil(const std::function<bool(const MSG&)>& wanted, DWORD ms) {
  const ULONGLONG start = GetTickCount64();
  for (;;) {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
      if (wanted(message)) return true;
    }
    const ULONGLONG waited = GetTickCount64() - start;
    if (waited >= ms) return false;
    // The queue was emptied above, so this sleeps until new input or for the rest of the limit:
    // with 500 ms allowed and 180 gone, 320.
    MsgWaitForMultipleObjects(0, nullptr, FALSE,
                              static_cast<DWORD>(ms - waited), QS_ALLINPUT);
  }
}

OwnerWindow::OwnerWindow(const RECT& r, bool shown) {
  static const ATOM cls = [] {
    WNDCLASSW wc = {};
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"HorixTestOwner";
    return RegisterClassW(&wc);
  }();
  // A plain popup has no frame, so the window and its client area both fill `r`.
  hwnd_ = CreateWindowExW(shown ? WS_EX_TOPMOST : 0, MAKEINTATOM(cls), L"owner",
                          WS_POPUP | (shown ? WS_VISIBLE : 0), r.left, r.top,
                          r.right - r.left, r.bottom - r.top, nullptr, nullptr,
                          GetModuleHandleW(nullptr), nullptr);
}

OwnerWindow::~OwnerWindow() { DestroyWindow(hwnd_); }

// ------------------------------------------------------ the dialog driver

namespace {

constexpr UINT_PTR kDriverTimer = 1;
constexpr UINT kDriverTimerMilliseconds = 10;

// `owner` goes into the search, `found` comes out; it stays null when nothing matches.
struct OwnedSearch {
  HWND owner;
  HWND found;
};

// Matches a visible window owned directly by `owner`. Message boxes are left out because
// RecordedBoxes answers them; counting them would change the depth the steps wait for.
BOOL CALLBACK FindOwnedOnScreen(HWND window, LPARAM search) {
  auto* s = reinterpret_cast<OwnedSearch*>(search);
  if (window != s->owner && GetWindow(window, GW_OWNER) == s->owner &&
      IsWindowVisible(window) &&
      !(ClassOf(window) == L"#32770" && MessageTextOf(window))) {
    s->found = window;
    return FALSE;
  }
  return TRUE;
}

}  // namespace

// Make it on the thread that will open the dialogs. Its timer messages are then dispatched by
// whatever loop runs there, also a dialog's modal loop, and so the steps run while the test is
// blocked in the call that opened the dialog.
DialogDriver::DialogDriver(HWND owner, DWORD watchdogMilliseconds)
    : owner_(owner),
      watchdogMilliseconds_(watchdogMilliseconds),
      since_(GetTickCount64()) {
  static const ATOM cls = [] {
    WNDCLASSW wc = {};
    wc.lpfnWndProc = &DialogDriver::Proc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"HorixTestDialogDriver";
    return RegisterClassW(&wc);
  }();
  timerWindow_ =
      CreateWindowExW(0, MAKEINTATOM(cls), L"", 0, 0, 0, 0, 0, HWND_MESSAGE,
                      nullptr, GetModuleHandleW(nullptr), nullptr);
  if (!timerWindow_) {
    ADD_FAILURE() << "cannot make the dialog driver's window";
    return;
  }
  // Set before the timer starts, so that Proc finds the driver at the first tick.
  SetWindowLongPtrW(timerWindow_, GWLP_USERDATA,
                    reinterpret_cast<LONG_PTR>(this));
  SetTimer(timerWindow_, kDriverTimer, kDriverTimerMilliseconds, nullptr);
}

DialogDriver::DialogDriver(HWND owner, Act act) : DialogDriver(owner) {
  Then(1, std::move(act));
}

DialogDriver::~DialogDriver() {
  // Takes the timer with it, so no later tick reaches a driver that is gone.
  if (timerWindow_) DestroyWindow(timerWindow_);
}

// Adds a step that runs once exactly `depth` windows are open in a chain from the owner. Depth
// starts at 1, as the act is handed the innermost window.
DialogDriver& DialogDriver::Then(int depth, Act act) {
  if (done()) {
    // A new run of steps, after every earlier one has begun.
    steps_.clear();
    next_ = 0;
    // The time the driver lay idle does not count against the new steps.
    since_ = GetTickCount64();
  }
  steps_.push_back({depth, std::move(act)});
  return *this;
}

LRESULT CALLBACK DialogDriver::Proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_TIMER && wp == kDriverTimer) {
    if (auto* driver = reinterpret_cast<DialogDriver*>(
            GetWindowLongPtrW(hwnd, GWLP_USERDATA))) {
      driver->Tick();
    }
    return 0;
  }
  return DefWindowProcW(hwnd, msg, wp, lp);
}

// Follows ownership from the owner inwards: a dialog A that has opened a dialog B gives {A, B}, so
// B is at depth 2.
std::vector<HWND> DialogDriver::Chain() const {
  std::vector<HWND> chain;
  for (HWND owner = owner_;;) {
    OwnedSearch search{owner, nullptr};
    EnumThreadWindows(GetCurrentThreadId(), &FindOwnedOnScreen,
                      reinterpret_cast<LPARAM>(&search));
    if (!search.found) return chain;
    chain.push_back(search.found);
    owner = search.found;
  }
}

void DialogDriver::Tick() {
  const std::vector<HWND> chain = Chain();
  // The depth must match exactly: a step for depth 1 also waits until a second window above it has
  // closed.
  if (!done() && static_cast<int>(chain.size()) == steps_[next_].depth) {
    // A copy: the act may add steps.
    const Act act = steps_[next_++].act;
    ++running_;
    act(chain.back());
    --running_;
    since_ = GetTickCount64();
    return;
  }
  // The watchdog starts afresh while an act is still running, and while all steps are done and
  // nothing is open.
  if (running_ > 0 || (done() && chain.empty())) {
    since_ = GetTickCount64();
    return;
  }
  // The limit applies to each wait between steps, not to the whole run.
  if (GetTickCount64() - since_ < watchdogMilliseconds_) return;
  if (done()) {
    ADD_FAILURE() << "a dialog was still open " << watchdogMilliseconds_
                  << " ms after the last step on it";
  } else {
    ADD_FAILURE() << "step " << next_ + 1 << " of " << steps_.size()
                  << " waited " << watchdogMilliseconds_
                  << " ms for a window at depth " << steps_[next_].depth
                  << " (windows on screen at depth 1 to " << chain.size()
                  << ")";
  }
  // Marks the remaining steps as done, after the message above has used next_, so that none of
  // them acts on a window opened later.
  next_ = steps_.size();
  // Innermost first: an outer dialog's call cannot return while the modal loop of a dialog it
  // opened is still running.
  for (auto window = chain.rbegin(); window != chain.rend(); ++window) {
    EndDialog(*window, kTimedOut);
  }
  since_ = GetTickCount64();
}

// ------------------------------------------------------- a live window

namespace {

constexpr UINT kRunBody = WM_APP + 0x51;
// Ends a run that would otherwise hang the test program.
constexpr UINT_PTR kWatchdogTimer = 0x7E57;

}  // namespace

// The body runs inside DoModal, so this returns after the window has closed. kTimedOut as the
// result means the watchdog closed it.
INT_PTR ProbeWindow::Run() {
  const INT_PTR result = DoModal(nullptr);
  EXPECT_TRUE(ran_) << "the display window ended before the test body ran";
  return result;
}

BOOL ProbeWindow::OnInitDialog() {
  // Lets OnMessage collect the sizes the window takes during its own set-up, and no later ones.
  initialising_ = true;
  const BOOL result = DisplayWindow::OnInitDialog();
  initialising_ = false;
  const WindowStyle style = Style();
  // Taken before the body can change anything. The window's actual rectangle and the size its
  // number needs are kept separately, so a test can compare them.
  initial_.windowRect = WindowRectOf(hwnd());
  initial_.numberSize = NumberSize(style, ExpectedText());
  initial_.textColour = style.textColour;
  initial_.visible = IsWindowVisible(hwnd()) != FALSE;
  initial_.font = style.font;
  GetLayeredWindowAttributes(hwnd(), &initial_.layeredKey,
                             &initial_.layeredAlpha, &initial_.layeredFlags);
  // A posted message comes before any timer message: the body runs before
  // the first tick.
  PostMessageW(hwnd(), kRunBody, 0, 0);
  if (watchdogMilliseconds != INFINITE) {
    SetTimer(hwnd(), kWatchdogTimer, watchdogMilliseconds, nullptr);
  }
  return result;
}

bool ProbeWindow::OnMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) {
  if (msg == WM_WINDOWPOSCHANGED && initialising_) {
    const SIZE size = SizeOf(WindowRectOf(hwnd()));
    std::vector<SIZE>& sizes = initial_.sizes;
    // Notes only changes of size: 100 x 40, 100 x 40, 120 x 40 gives two entries.
    if (sizes.empty() || sizes.back().cx != size.cx ||
        sizes.back().cy != size.cy) {
      sizes.push_back(size);
    }
  }
  if (msg == kRunBody) {
    if (!ran_) {
      // Set before the body runs, because the body may pump messages itself.
      ran_ = true;
      body_(*this);
      // The body may have closed the window already. The close is posted, so it happens after this
      // handler has returned.
      if (closeAfterBody && hwnd()) {
        PostMessageW(hwnd(), WM_COMMAND, IDCANCEL, 0);
      }
    }
    result = 0;
    return true;
  }
  if (msg == WM_TIMER && wp == kWatchdogTimer) {
    ADD_FAILURE() << "the display window was still open after "
                  << watchdogMilliseconds << " ms";
    EndDialog(kTimedOut);
    return false;
  }
  return DisplayWindow::OnMessage(msg, wp, lp, result);
}

// A timer without a window passes no pointer to its callback, so the callback finds its run here.
// One per thread lets several threads each run a window.
thread_local LiveWindow* LiveWindow::current_ = nullptr;

void LiveWindow::Run(const TempFolder& folder, TestTime& time,
                     const std::function<void(DisplayWindow&)>& body,
                     TimeUnit unit) {
  DisplayWindow window(unit, folder.path(), time.target(), time.clock());
  // The expected text is worked out once, so the clock must not pass on to another number before
  // the window has shown this one.
  LiveWindow live{&window, FormatValue(time.NumberOf(unit)), &body};
  current_ = &live;
  // With no window the system chooses the id, and the dialog's modal loop dispatches the timer to
  // OnTimer.
  const UINT_PTR timer = SetTimer(nullptr, 0, 50, &LiveWindow::OnTimer);
  window.DoModal(nullptr);
  // Needed when the window closed before it showed the number; otherwise OnTimer has ended the
  // timer already.
  KillTimer(nullptr, timer);
  current_ = nullptr;
  EXPECT_TRUE(live.ran_) << "the display window closed before the test ran";
}

// Tries again at each tick until the expected number is really on the screen, then runs the body
// once and closes the window.
void CALLBACK LiveWindow::OnTimer(HWND, UINT, UINT_PTR id, DWORD) {
  LiveWindow* live = current_;
  if (!live || live->ran_ || !live->window_->hwnd() ||
      !Shows(live->window_->hwnd(), live->window_->Style(), live->text_)) {
    return;
  }
  // Marked and the timer stopped before the body runs: a body that pumps messages would otherwise
  // come back here.
  live->ran_ = true;
  KillTimer(nullptr, id);
  (*live->body_)(*live->window_);
  PostMessageW(live->window_->hwnd(), WM_COMMAND, IDCANCEL, 0);
}

// ---------------------------------------------------------------- a soak

void SoakWindow(TimeUnit unit, const TempFolder& folder, TestTime& time,
                int warmRounds, int rounds, const char* what,
                const std::function<void(ProbeWindow&, int)>& round) {
  // Both counts are taken inside the body, while the window is open, so they differ only by what
  // the rounds left behind. warmRounds must lie between 1 and `rounds` or `warm` is never filled.
  ProcessCounts warm;
  ProcessCounts last;
  int done = 0;
  ProbeWindow window(unit, folder.path(), time, [&](ProbeWindow& w) {
    // Only what the rounds send arrives.
    ASSERT_TRUE(KillTimer(w.hwnd(), kTickTimerId));
    for (int i = 1; i <= rounds; ++i) {
      round(w, i);
      // A fatal failure in `round` leaves only that function, so the loop has to stop itself. The
      // ASSERT on `done` below then ends the soak before the counts are compared.
      if (testing::Test::HasFatalFailure()) return;
      ++done;
      // Keeps messages the rounds post from piling up in the queue.
      if (i % 10 == 0) PumpWaiting();
      if (i == warmRounds) warm = CountThisProcess();
    }
    last = CountThisProcess();
  });
  // A soak may take longer than the watchdog allows for an ordinary test.
  window.watchdogMilliseconds = INFINITE;
  window.Run();
  ASSERT_EQ(done, rounds) << what << " done";
  ExpectFlat(warm, warmRounds, last, rounds, what);
}

bool ProbeWindow::PumpUntilShown(DWORD ms) {
  // The expected text is worked out anew at each try, so this follows a running clock to its next
  // number.
  return win_test::PumpUntil([&] { return Shows(hwnd(), Style(), ExpectedText()); }, ms);
}

std::wstring ProbeWindow::ExpectedText() const {
  return FormatValue(time_.NumberOf(unit_));
}

// ---------------------------------------------------------------- helpers

namespace {

// Points at the caller's function, which stays valid because RunConcurrently returns only after
// its threads have ended.
struct ConcurrentJob {
  const std::function<void(size_t)>* run;
  size_t index;
};

// A thread routine has the system's calling convention (stdcall on i686).
DWORD WINAPI RunConcurrentJob(void* p) {
  const ConcurrentJob& job = *static_cast<ConcurrentJob*>(p);
  (*job.run)(job.index);
  return 0;
}

}  // namespace

// Calls `run` with 0 to count - 1, each on a thread of its own, so `run` must bear being called by
// several threads at once.
void RunConcurrently(size_t count, const std::function<void(size_t)>& run) {
  // As start-up does before it starts the display threads.
  win::WarmUpMessageBoxes();
  // Sized in full beforehand: the threads hold pointers to the elements, which a growing vector
  // would move.
  std::vector<ConcurrentJob> jobs(count);
  std::vector<HANDLE> threads;
  for (size_t i = 0; i < count; ++i) {
    jobs[i] = {&run, i};
    const HANDLE thread =
        CreateThread(nullptr, 0, &RunConcurrentJob, &jobs[i], 0, nullptr);
    if (thread) {
      threads.push_back(thread);
    } else {
      ADD_FAILURE() << "cannot start a thread";
    }
  }
  // Waited for one at a time, as WaitForMultipleObjects takes at most 64 handles.
  for (const HANDLE thread : threads) {
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
  }
}

// Copies the client area as the window's device context has it, so the window should be on the
// screen and uncovered.
void CaptureWindow(HWND window, win::DibImage& image) {
  RECT client{};
  GetClientRect(window, &client);
  if (!image.Create(client.right, client.bottom)) return;
  const HDC source = GetDC(window);
  {
    const win::DibImage::Dc dc = image.GetDC();
    BitBlt(dc.get(), 0, 0, client.right, client.bottom, source, 0, 0, SRCCOPY);
  }
  ReleaseDC(window, source);
}

// Draws the text as the tests expect a display window to show it; the size of the image is part of
// the result.
void DrawNumber(const WindowStyle& style, const std::wstring& text,
                win::DibImage& image) {
  const win::unique_hfont font(CreateFontIndirectW(&style.font));
  const int length = static_cast<int>(text.size());
  SIZE extent{};
  {
    const win::unique_hdc dc(CreateCompatibleDC(nullptr));
    // Declared after the device context and the font, so the font is deselected before either is
    // deleted. The same order holds below.
    const win::unique_select_object selected(dc.get(), font.get());
    GetTextExtentPoint32W(dc.get(), text.c_str(), length, &extent);
  }
  // Five columns wider than the text: a text of 100 x 40 pixels gives an image of 105 x 40.
  if (!image.Create(extent.cx + 5, extent.cy)) return;
  const win::DibImage::Dc dc = image.GetDC();
  SetBkMode(dc.get(), TRANSPARENT);
  SetBkColor(dc.get(), kKeyColour);
  const RECT all{0, 0, image.width(), image.height()};
  // An empty text with ETO_OPAQUE fills the rectangle with the background colour. The number is
  // then drawn in TRANSPARENT mode, which leaves that fill in place between its strokes.
  ExtTextOutW(dc.get(), 0, 0, ETO_OPAQUE, &all, L"", 0, nullptr);
  const win::unique_select_object selected(dc.get(), font.get());
  SetTextColor(dc.get(), style.textColour);
  TextOutW(dc.get(), 0, 0, text.c_str(), length);
}

// Measured by drawing, so the extra columns are decided in one place and the size agrees with what
// Shows compares.
SIZE NumberSize(const WindowStyle& style, const std::wstring& text) {
  win::DibImage image;
  DrawNumber(style, text, image);
  return {image.width(), image.height()};
}

// Compares the sizes first, because a list of pixels does not tell its width. An expected image
// that could not be made counts as not shown, or two empty lists would pass as equal.
bool Shows(HWND window, const WindowStyle& style, const std::wstring& text) {
  win::DibImage expected;
  DrawNumber(style, text, expected);
  if (!(SizeOf(WindowRectOf(window)) ==
        SIZE{expected.width(), expected.height()})) {
    return false;
  }
  win::DibImage shown;
  CaptureWindow(window, shown);
  return !expected.IsNull() && PixelsOf(shown) == PixelsOf(expected);
}

RECT WindowRectOf(HWND hwnd) {
  RECT r{};
  GetWindowRect(hwnd, &r);
  return r;
}

SIZE SizeOf(const RECT& r) { return {r.right - r.left, r.bottom - r.top}; }

LOGFONTW DefaultLogFont() {
  const HDC dc = CreateCompatibleDC(nullptr);
  const int dpi = GetDeviceCaps(dc, LOGPIXELSY);
  DeleteDC(dc);
  LOGFONTW lf;
  // Clears the whole structure, also the characters behind the face name, since fonts are compared
  // byte by byte.
  std::memset(&lf, 0, sizeof lf);
  // 40 points at `dpi`, rounded half away from zero.
  lf.lfHeight = -((dpi * 400 * 2 + 720) / 1440);
  lf.lfCharSet = 1;
  lf.lfFaceName[0] = 0x9ED1;  // 黑
  lf.lfFaceName[1] = 0x4F53;  // 体
  return lf;
}

// The upper half of the primary screen; an odd height loses a pixel, 1081 giving 540.
RECT DefaultRect() {
  return {0, 0, GetSystemMetrics(SM_CXSCREEN),
          GetSystemMetrics(SM_CYSCREEN) / 2};
}

namespace {

// Calls `visit(x, y, colour)` for every pixel of columns [x0, x1), reading
// the DIB section's rows directly (bottom-up, blue-green-red bytes) after
// one GdiFlush.
template <typename Visit>
void ForEachPixel(const win::DibImage& image, int x0, int x1, Visit&& visit) {
  if (image.IsNull()) return;
  DIBSECTION dib{};
  // Only a DIB section fills the larger structure; for another bitmap there is no pointer to its
  // pixels.
  if (GetObjectW(BitmapOf(image), sizeof dib, &dib) != sizeof dib) return;
  GdiFlush();
  const auto* bits = static_cast<const uint8_t*>(dib.dsBm.bmBits);
  const int width = image.width();
  const int height = image.height();
  for (int y = 0; y < height; ++y) {
    // The last row in memory is the top one: in an image 40 high, y = 0 reads row 39.
    const uint8_t* row = bits + static_cast<size_t>(height - 1 - y) * width * 4;
    // x1 is cut to the width, but x0 is used as it is and must not be negative.
    for (int x = x0; x < x1 && x < width; ++x) {
      const uint8_t* p = row + static_cast<size_t>(x) * 4;
      visit(x, y, static_cast<COLORREF>(RGB(p[2], p[1], p[0])));
    }
  }
}

}  // namespace

// The bitmap stays the image's own: the caller must not delete it.
HBITMAP BitmapOf(const win::DibImage& image) {
  if (image.IsNull()) return nullptr;
  return static_cast<HBITMAP>(
      GetCurrentObject(image.GetDC().get(), OBJ_BITMAP));
}

// 0xFFFFFFFF stands for "no pixel". It cannot be a colour from RGB, whose top byte is 0.
COLORREF PixelAt(const win::DibImage& image, int x, int y) {
  if (x < 0 || y < 0 || x >= image.width() || y >= image.height()) {
    return 0xFFFFFFFF;
  }
  COLORREF colour = 0xFFFFFFFF;
  ForEachPixel(image, x, x + 1, [&](int, int py, COLORREF c) {
    if (py == y) colour = c;
  });
  return colour;
}

// Row by row from the top. The size is not included: images of 2 x 6 and 3 x 4 both give 12
// values, so compare sizes separately.
std::vector<COLORREF> PixelsOf(const win::DibImage& image) {
  std::vector<COLORREF> pixels;
  ForEachPixel(image, 0, image.width(),
               [&](int, int, COLORREF c) { pixels.push_back(c); });
  return pixels;
}

int CountPixels(const win::DibImage& image, COLORREF colour) {
  int count = 0;
  ForEachPixel(image, 0, image.width(),
               [&](int, int, COLORREF c) { count += c == colour; });
  return count;
}

// False for a null image, but true for an empty range of columns, where no pixel differs.
bool ColumnsAre(const win::DibImage& image, int x0, int x1, COLORREF colour) {
  bool all = !image.IsNull();
  ForEachPixel(image, x0, x1,
               [&](int, int, COLORREF c) { all = all && c == colour; });
  return all;
}

// --------------------------------------------------------- process counts

ProcessCounts CountThisProcess() {
  const HANDLE self = GetCurrentProcess();
  ProcessCounts counts;
  counts.gdiObjects = process_counts::CountGdiObjects(self).total;
  counts.userObjects = process_counts::CountUserObjects(self);
  // -1 means that the count is not available here; the number of windows then takes its place.
  if (counts.userObjects == -1) {
    counts.userObjects = process_counts::CountWindows(GetCurrentProcessId());
  }
  counts.handles =
      process_counts::CountKernelHandles(self, GetCurrentProcessId());
  counts.privateBytes = process_counts::CountCommittedPrivateBytes(self);
  return counts;
}

std::string Describe(const ProcessCounts& counts) {
  return "GDI objects " + std::to_string(counts.gdiObjects) +
         ", USER objects " + std::to_string(counts.userObjects) + ", handles " +
         std::to_string(counts.handles) + ", private memory " +
         std::to_string(counts.privateBytes / 1024) + " KiB";
}

// Prints both counts, adds them to the test's report and allows each to grow by no more than its
// slack. A count that falls passes.
void ExpectFlat(const ProcessCounts& warm, int warmRounds,
                const ProcessCounts& last, int allRounds, const char* rounds) {
  std::printf("after %d %s: %s\nafter %d %s: %s\n", warmRounds, rounds,
              Describe(warm).c_str(), allRounds, rounds,
              Describe(last).c_str());
  testing::Test::RecordProperty("after_warm_up", Describe(warm));
  testing::Test::RecordProperty("after_all", Describe(last));
  auto expectNear = [&](const char* what, int64_t before, int64_t after,
                        int64_t slack) {
    // A count missing on either side is reported and skipped; the difference would mean nothing.
    if (before == -1 || after == -1) {
      std::printf("%s: not counted here\n", what);
      return;
    }
    EXPECT_LE(after - before, slack)
        << what << ": " << before << " after " << warmRounds << " " << rounds
        << ", " << after << " after " << allRounds;
  };
  expectNear("GDI objects", warm.gdiObjects, last.gdiObjects, kObjectSlack);
  expectNear("USER objects", warm.userObjects, last.userObjects, kObjectSlack);
  expectNear("handles", warm.handles, last.handles, kObjectSlack);
  expectNear("private memory", warm.privateBytes, last.privateBytes,
             kMemorySlack);
}

}  // namespace win_test

// In the global namespace, like RECT itself: that is where argument-dependent lookup from
// GoogleTest's templates finds these operators and the PrintTo functions.
bool operator==(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right &&
         a.bottom == b.bottom;
}

bool operator==(const SIZE& a, const SIZE& b) {
  return a.cx == b.cx && a.cy == b.cy;
}

// Compares all bytes, also those behind the end of the face name, so both structures must have
// been zeroed before they were filled.
bool operator==(const LOGFONTW& a, const LOGFONTW& b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

void PrintTo(const RECT& r, std::ostream* os) {
  *os << "(" << r.left << ", " << r.top << ", " << r.right << ", " << r.bottom
      << ")";
}

void PrintTo(const SIZE& s, std::ostream* os) { *os << s.cx << " x " << s.cy; }

// The byte fields are cast to int because a stream would print them as characters. The face name
// is given as code points, 0x9ED1 as U+9ed1, readable whatever the console's encoding.
void PrintTo(const LOGFONTW& lf, std::ostream* os) {
  *os << "{h " << lf.lfHeight << " w " << lf.lfWidth << " esc "
      << lf.lfEscapement << " or " << lf.lfOrientation << " wt " << lf.lfWeight
      << " i/u/s " << int(lf.lfItalic) << int(lf.lfUnderline)
      << int(lf.lfStrikeOut) << " cs " << int(lf.lfCharSet) << " op "
      << int(lf.lfOutPrecision) << " cp " << int(lf.lfClipPrecision) << " q "
      << int(lf.lfQuality) << " pf " << int(lf.lfPitchAndFamily) << " face";
  // A name that fills the array has no terminator, hence the limit.
  for (int i = 0; i < LF_FACESIZE && lf.lfFaceName[i]; ++i) {
    *os << " U+" << std::hex << unsigned(lf.lfFaceName[i]) << std::dec;
  }
  *os << "}";
}
