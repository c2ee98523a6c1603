// The thin Win32 layer: the off-screen image, the owning GDI handles and
// selection guards, the modal dialog's answers and background, file errors
// made from real OS failures, and the application message box.
#include <windows.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "res/resource.h"
#include "tests/win/import_patch.h"
#include "tests/win/win_test_support.h"
#include "win/app_message_box.h"
#include "win/dialog.h"
#include "win/dib_image.h"
#include "win/file_error.h"
#include "win/module.h"
#include "win/unique_gdi.h"
#include "win/unique_handle.h"

namespace {

using win::DibImage;
using win::FileError;
using win::FileErrorKind;
using win_test::BitmapOf;
using win_test::PixelAt;

// ------------------------------------------------------------ DibImage

TEST(DibImage, IsABottomUp32BitDibSection) {
  DibImage image;
  EXPECT_TRUE(image.IsNull());
  ASSERT_TRUE(image.Create(3, 2));
  ASSERT_FALSE(image.IsNull());
  EXPECT_EQ(image.width(), 3);
  EXPECT_EQ(image.height(), 2);

  DIBSECTION dib{};
  ASSERT_EQ(GetObjectW(BitmapOf(image), sizeof dib, &dib),
            static_cast<int>(sizeof dib));
  EXPECT_EQ(dib.dsBmih.biWidth, 3);
  EXPECT_EQ(dib.dsBmih.biHeight, 2) << "positive height: bottom-up";
  EXPECT_EQ(dib.dsBmih.biBitCount, 32);
  EXPECT_EQ(dib.dsBmih.biCompression, static_cast<DWORD>(BI_RGB));
  ASSERT_NE(dib.dsBm.bmBits, nullptr);

  image.Fill(RGB(0x11, 0x22, 0x33));
  for (int y = 0; y < 2; ++y) {
    for (int x = 0; x < 3; ++x)
      EXPECT_EQ(PixelAt(image, x, y), RGB(0x11, 0x22, 0x33));
  }

  // One pixel drawn at the top-left corner lands in the last row in
  // memory, as blue, green, red bytes.
  {
    const DibImage::Dc dc = image.GetDC();
    SetPixelV(dc.get(), 0, 0, RGB(0xAA, 0xBB, 0xCC));
  }
  GdiFlush();
  const auto* bits = static_cast<const BYTE*>(dib.dsBm.bmBits);
  const BYTE* topLeft = bits + 1 * 3 * 4;
  EXPECT_EQ(topLeft[0], 0xCC);
  EXPECT_EQ(topLeft[1], 0xBB);
  EXPECT_EQ(topLeft[2], 0xAA);
  EXPECT_EQ(PixelAt(image, 0, 0), RGB(0xAA, 0xBB, 0xCC));
  EXPECT_EQ(PixelAt(image, 0, 1), RGB(0x11, 0x22, 0x33));

  // Outside the image.
  for (const POINT p : {POINT{-1, 0}, POINT{0, -1}, POINT{3, 0}, POINT{0, 2}}) {
    EXPECT_EQ(PixelAt(image, p.x, p.y), 0xFFFFFFFFu);
  }
}

TEST(DibImage, ZeroNegativeOrHugeSizeHoldsNoBitmap) {
  // 32767 x 32767 would be a 4 GiB image; 8193 x 8192 is one row past the
  // largest image allowed.
  const POINT sizes[] = {{0, 5},  {5, 0},         {0, 0},      {-1, 3},
                         {3, -1}, {32767, 32767}, {8193, 8192}};
  for (const POINT size : sizes) {
    SCOPED_TRACE(std::to_string(size.x) + " x " + std::to_string(size.y));
    DibImage image;
    ASSERT_TRUE(image.Create(4, 4));
    const HBITMAP old = BitmapOf(image);
    EXPECT_FALSE(image.Create(size.x, size.y));
    EXPECT_TRUE(image.IsNull());
    EXPECT_EQ(BitmapOf(image), nullptr);
    EXPECT_EQ(image.width(), 0);
    EXPECT_EQ(image.height(), 0);
    EXPECT_EQ(GetObjectType(old), 0u) << "the old bitmap was not deleted";
    // A null image can still be asked for a context, filled and drawn.
    image.Fill(RGB(1, 2, 3));
    EXPECT_NE(image.GetDC().get(), nullptr);
    EXPECT_EQ(PixelAt(image, 0, 0), 0xFFFFFFFFu);
  }
  DibImage image;
  ASSERT_TRUE(image.Create(2, 2));
  const HBITMAP bitmap = BitmapOf(image);
  image.Destroy();
  EXPECT_TRUE(image.IsNull());
  EXPECT_EQ(GetObjectType(bitmap), 0u);
}

TEST(DibImage, ContextReleasesTheBitmapAndDrawCopiesIt) {
  DibImage source;
  ASSERT_TRUE(source.Create(4, 3));
  source.Fill(RGB(0, 0, 255));
  {
    const DibImage::Dc dc = source.GetDC();
    SetPixelV(dc.get(), 3, 2, RGB(0, 255, 0));
  }
  // The context has let the bitmap go: another context can select it.
  {
    const win::unique_hdc other(CreateCompatibleDC(nullptr));
    const HGDIOBJ previous = SelectObject(other.get(), BitmapOf(source));
    EXPECT_NE(previous, nullptr);
    SelectObject(other.get(), previous);
  }

  DibImage dest;
  ASSERT_TRUE(dest.Create(6, 5));
  dest.Fill(RGB(255, 255, 255));
  {
    const DibImage::Dc dc = dest.GetDC();
    source.Draw(dc.get(), 1, 1);
  }
  for (int y = 0; y < 5; ++y) {
    for (int x = 0; x < 6; ++x) {
      SCOPED_TRACE(std::to_string(x) + "," + std::to_string(y));
      COLORREF expected = RGB(255, 255, 255);
      if (x >= 1 && x < 5 && y >= 1 && y < 4) expected = RGB(0, 0, 255);
      if (x == 4 && y == 3) expected = RGB(0, 255, 0);
      EXPECT_EQ(PixelAt(dest, x, y), expected);
    }
  }
}

// ------------------------------------------------------------ GDI guards

TEST(UniqueGdi, SelectionIsRestoredBeforeTheObjectIsDeleted) {
  const win::unique_hdc dc(CreateCompatibleDC(nullptr));
  const HGDIOBJ original = GetCurrentObject(dc.get(), OBJ_FONT);
  HFONT created = nullptr;
  {
    LOGFONTW lf{};
    lf.lfHeight = -12;
    wcscpy(lf.lfFaceName, L"Arial");
    const win::unique_hfont font(CreateFontIndirectW(&lf));
    created = font.get();
    const win::unique_select_object selected(dc.get(), font.get());
    EXPECT_EQ(GetCurrentObject(dc.get(), OBJ_FONT), created);
  }
  EXPECT_EQ(GetCurrentObject(dc.get(), OBJ_FONT), original);
  EXPECT_EQ(GetObjectType(created), 0u);

  // Selecting nothing changes nothing and restores nothing.
  {
    const win::unique_select_object none(dc.get(), nullptr);
    EXPECT_EQ(GetCurrentObject(dc.get(), OBJ_FONT), original);
  }
  EXPECT_EQ(GetCurrentObject(dc.get(), OBJ_FONT), original);

  // A moved guard restores once, when the last owner goes.
  const win::unique_hbrush brush(CreateSolidBrush(RGB(1, 2, 3)));
  const HGDIOBJ originalBrush = GetCurrentObject(dc.get(), OBJ_BRUSH);
  {
    win::unique_select_object first(dc.get(), brush.get());
    {
      const win::unique_select_object second(std::move(first));
      EXPECT_EQ(GetCurrentObject(dc.get(), OBJ_BRUSH), brush.get());
    }
    EXPECT_EQ(GetCurrentObject(dc.get(), OBJ_BRUSH), originalBrush);
    SelectObject(dc.get(), brush.get());
  }
  EXPECT_EQ(GetCurrentObject(dc.get(), OBJ_BRUSH), brush.get())
      << "the moved-from guard restored again";
  SelectObject(dc.get(), originalBrush);
}

TEST(UniqueGdi, OwnersDeleteWhatTheyHoldOnce) {
  win::unique_hbrush a(CreateSolidBrush(RGB(1, 1, 1)));
  const HBRUSH first = a.get();
  a.reset(CreateSolidBrush(RGB(2, 2, 2)));
  EXPECT_EQ(GetObjectType(first), 0u);
  const HBRUSH second = a.get();
  win::unique_hbrush b(std::move(a));
  EXPECT_FALSE(a);
  EXPECT_EQ(b.get(), second);
  const HBRUSH released = b.release();
  EXPECT_FALSE(b);
  EXPECT_EQ(GetObjectType(released), static_cast<DWORD>(OBJ_BRUSH));
  DeleteObject(released);

  win::unique_handle event(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  ASSERT_TRUE(event);
  const HANDLE raw = event.get();
  win::unique_handle moved(std::move(event));
  EXPECT_FALSE(event);
  EXPECT_TRUE(moved.reset());
  EXPECT_FALSE(moved);
  DWORD flags = 0;
  EXPECT_FALSE(GetHandleInformation(raw, &flags)) << "the handle is still open";
}

// ------------------------------------------------------------ Dialog

// A dialog from the display window's template that asks itself, while it
// initialises, what it answers, and ends before it is shown.
class AnsweringDialog : public win::Dialog {
 public:
  static constexpr UINT kFortyTwo = WM_APP + 1;  // answered with 42
  static constexpr UINT kZero = WM_APP + 2;      // answered with 0
  // Answered with 0 after its handler has sent kFortyTwo to the dialog,
  // which left 42 in DWLP_MSGRESULT.
  static constexpr UINT kZeroAfterNested = WM_APP + 3;

  explicit AnsweringDialog(bool paintCovers)
      : win::Dialog(IDD_HORIX_DIALOG), paintCovers_(paintCovers) {}

  std::vector<LRESULT> answers;
  LRESULT eraseAnswer = 0;
  COLORREF erased = CLR_INVALID;  // a pixel of the context sent to erase

 protected:
  BOOL OnInitDialog() override {
    for (UINT msg : {kFortyTwo, kZero, kZeroAfterNested, kZero}) {
      answers.push_back(SendMessageW(hwnd(), msg, 0, 0));
    }
    SetBackgroundColor(RGB(255, 255, 255), false);
    DibImage image;
    if (image.Create(4, 4)) {
      image.Fill(RGB(0, 0, 255));
      const DibImage::Dc dc = image.GetDC();
      eraseAnswer = SendMessageW(hwnd(), WM_ERASEBKGND,
                                 reinterpret_cast<WPARAM>(dc.get()), 0);
      erased = GetPixel(dc.get(), 1, 1);
    }
    EndDialog(IDOK);
    return TRUE;
  }
  bool OnMessage(UINT msg, WPARAM, LPARAM, LRESULT& result) override {
    switch (msg) {
      case kFortyTwo:
        result = 42;
        return true;
      case kZeroAfterNested:
        SendMessageW(hwnd(), kFortyTwo, 0, 0);
        result = 0;
        return true;
      case kZero:
        result = 0;
        return true;
      default:
        return false;
    }
  }
  bool PaintCoversClient() const override { return paintCovers_; }

 private:
  bool paintCovers_;
};

// What a handled message answers reaches its sender, a zero too after a
// nested message left another value behind: the dialog writes its answer
// only when it differs from what DWLP_MSGRESULT holds.
TEST(Dialog, AHandledMessageAnswersWhatItsHandlerSet) {
  AnsweringDialog dialog(false);
  ASSERT_EQ(dialog.DoModal(), IDOK);
  EXPECT_EQ(dialog.answers, (std::vector<LRESULT>{42, 0, 0, 0}));
}

// WM_ERASEBKGND fills the client area with the background colour, unless
// the paint covers it; either way it answers that the background is done.
TEST(Dialog, ErasesToItsBackgroundUnlessThePaintCoversIt) {
  struct Case {
    bool paintCovers;
    COLORREF pixel;
  };
  for (const Case& c :
       {Case{false, RGB(255, 255, 255)}, Case{true, RGB(0, 0, 255)}}) {
    SCOPED_TRACE(c.paintCovers ? "the paint covers it" : "it does not");
    AnsweringDialog dialog(c.paintCovers);
    ASSERT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(dialog.eraseAnswer, TRUE);
    EXPECT_EQ(dialog.erased, c.pixel);
  }
}

// ------------------------------------------------------------ FileError

class TempDir {
 public:
  TempDir() {
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    path_ = std::wstring(temp) + L"horix-win-" +
            std::to_wstring(GetCurrentProcessId()) + L"\\";
    CreateDirectoryW(path_.c_str(), nullptr);
  }
  ~TempDir() {
    const std::wstring file = path_ + L"held.dat";
    SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_NORMAL);
    DeleteFileW(file.c_str());
    RemoveDirectoryW((path_ + L"sub").c_str());
    RemoveDirectoryW(path_.c_str());
  }
  const std::wstring& path() const { return path_; }

 private:
  std::wstring path_;
};

// The error of one real CreateFileW.
FileError OpenError(const std::wstring& path, DWORD access, DWORD disposition) {
  const HANDLE h =
      CreateFileW(path.c_str(), access, 0, nullptr, disposition, 0, nullptr);
  if (h != INVALID_HANDLE_VALUE) {
    CloseHandle(h);
    ADD_FAILURE() << "the file opened";
    return FileError(FileErrorKind::Generic, path);
  }
  return FileError::FromOsError(GetLastError(), path);
}

// ctest runs this as an unprivileged user, so read-only files refuse
// writing as on Windows.
TEST(FileError, KindsOfRealFailures) {
  TempDir dir;
  const std::wstring held = dir.path() + L"held.dat";
  const HANDLE holder = CreateFileW(held.c_str(), GENERIC_READ | GENERIC_WRITE,
                                    0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(holder, INVALID_HANDLE_VALUE);
  ASSERT_TRUE(CreateDirectoryW((dir.path() + L"sub").c_str(), nullptr));

  struct Case {
    const char* name;
    std::wstring path;
    DWORD access;
    DWORD disposition;
    FileErrorKind kind;
  };
  const Case cases[] = {
      {"missing file", dir.path() + L"none.dat", GENERIC_READ, OPEN_EXISTING,
       FileErrorKind::FileNotFound},
      {"missing folder", dir.path() + L"none\\x.dat", GENERIC_READ,
       OPEN_EXISTING, FileErrorKind::BadPath},
      {"creating in a missing folder", dir.path() + L"none\\x.dat",
       GENERIC_WRITE, CREATE_ALWAYS, FileErrorKind::BadPath},
      {"file held open", held, GENERIC_READ, OPEN_EXISTING,
       FileErrorKind::SharingViolation},
      {"a folder opened as a file", dir.path() + L"sub", GENERIC_READ,
       OPEN_EXISTING, FileErrorKind::AccessDenied},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const FileError e = OpenError(c.path, c.access, c.disposition);
    EXPECT_EQ(e.kind(), c.kind) << "os error " << e.osError();
    EXPECT_EQ(e.path(), c.path);
  }
  CloseHandle(holder);

  ASSERT_TRUE(SetFileAttributesW(held.c_str(), FILE_ATTRIBUTE_READONLY));
  EXPECT_EQ(OpenError(held, GENERIC_WRITE, OPEN_EXISTING).kind(),
            FileErrorKind::AccessDenied);
}

TEST(FileError, KindsOfOsErrorCodes) {
  struct Case {
    DWORD code;
    FileErrorKind kind;
  };
  const Case cases[] = {
      {ERROR_FILE_NOT_FOUND, FileErrorKind::FileNotFound},
      {ERROR_PATH_NOT_FOUND, FileErrorKind::BadPath},
      {ERROR_INVALID_NAME, FileErrorKind::BadPath},
      {ERROR_TOO_MANY_OPEN_FILES, FileErrorKind::TooManyOpenFiles},
      {ERROR_ACCESS_DENIED, FileErrorKind::AccessDenied},
      {ERROR_WRITE_PROTECT, FileErrorKind::AccessDenied},
      {ERROR_INVALID_HANDLE, FileErrorKind::InvalidFile},
      {ERROR_SHARING_VIOLATION, FileErrorKind::SharingViolation},
      {ERROR_LOCK_VIOLATION, FileErrorKind::LockViolation},
      {ERROR_DISK_FULL, FileErrorKind::DiskFull},
      {ERROR_HANDLE_DISK_FULL, FileErrorKind::DiskFull},
      {ERROR_HANDLE_EOF, FileErrorKind::EndOfFile},
      {ERROR_CRC, FileErrorKind::HardIO},
      {ERROR_NOT_ENOUGH_MEMORY, FileErrorKind::Generic},
      {0, FileErrorKind::Generic},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    const FileError e = FileError::FromOsError(c.code, L"C:\\x\\y.dat");
    EXPECT_EQ(e.kind(), c.kind);
    EXPECT_EQ(e.osError(), c.code);
  }
}

// ------------------------------------------------------ message boxes

// What the boxes say: the program's own texts, in Chinese.
constexpr wchar_t kText[] = L"创建数据文件失败，程序设置可能无法保存。";
constexpr wchar_t kOtherText[] = L"写入 C:\\a\\T.dat 时磁盘已满。";

// A window to own the boxes, as a display window owns those of its thread;
// not on screen.
class BoxOwner : public win_test::OwnerWindow {
 public:
  BoxOwner() : OwnerWindow({0, 0, 10, 10}, false) {}
};

// The boxes are the system's own, found on screen and answered there.
TEST(AppMessageBox, OkOnlyWarningCaptionedWithTheProgramName) {
  const BoxOwner owner;
  ASSERT_NE(owner.get(), nullptr);
  std::vector<win_test::Box> shown;
  {
    win_test::RecordedBoxes boxes;
    win::AppMessageBox(owner.get(), kText);
    win::AppMessageBox(owner.get(), kOtherText);
    win::AppMessageBox(nullptr, kOtherText);
    shown = boxes.Take();
  }

  ASSERT_EQ(shown.size(), 3u);
  EXPECT_EQ(shown[0].text, L"创建数据文件失败，程序设置可能无法保存。");
  EXPECT_EQ(shown[1].text, kOtherText);
  EXPECT_EQ(shown[0].owner, owner.get());
  EXPECT_EQ(shown[1].owner, owner.get());
  EXPECT_EQ(shown[2].owner, nullptr);
  for (const win_test::Box& box : shown) {
    EXPECT_EQ(box.caption, L"win_layer_test");
    EXPECT_EQ(box.type, static_cast<UINT>(MB_OK | MB_ICONWARNING));
  }
  EXPECT_EQ(win::ApplicationName(), L"win_layer_test");
  // The program folder ends with a backslash and holds this program.
  const std::wstring folder = win::ProgramFolder();
  ASSERT_FALSE(folder.empty());
  EXPECT_EQ(folder.back(), L'\\');
  EXPECT_NE(GetFileAttributesW((folder + L"win_layer_test.exe").c_str()),
            INVALID_FILE_ATTRIBUTES);
}

// Refuses to make the next `refusalsLeft` dialogs of this thread, as Wine
// failed to make a box whose controls' class another thread was still
// registering.
thread_local int refusalsLeft = 0;

LRESULT CALLBACK RefuseDialogs(int code, WPARAM wp, LPARAM lp) {
  if (code == HCBT_CREATEWND && refusalsLeft > 0) {
    if (win_test::ClassOf(reinterpret_cast<HWND>(wp)) == L"#32770") {
      --refusalsLeft;
      return 1;
    }
  }
  return CallNextHookEx(nullptr, code, wp, lp);
}

// A box the system could not make is tried once more: it shows when the
// second try works, and nothing hangs when that fails too.
TEST(AppMessageBox, ABoxThatCouldNotBeMadeIsTriedOnceMore) {
  struct Case {
    int refusals;
    size_t shown;
  };
  const Case cases[] = {{1, 1}, {2, 0}};
  const BoxOwner owner;
  ASSERT_NE(owner.get(), nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.refusals);
    refusalsLeft = c.refusals;
    const HHOOK hook = SetWindowsHookExW(WH_CBT, &RefuseDialogs, nullptr,
                                         GetCurrentThreadId());
    ASSERT_NE(hook, nullptr);
    std::vector<win_test::Box> shown;
    {
      win_test::RecordedBoxes boxes;
      win::AppMessageBox(owner.get(), kText);
      shown = boxes.Take();
    }
    UnhookWindowsHookEx(hook);
    EXPECT_EQ(refusalsLeft, 0);
    ASSERT_EQ(shown.size(), c.shown);
    for (const win_test::Box& box : shown) {
      EXPECT_EQ(box.text, kText);
    }
  }
}

// What the thread's boxes met: how many box windows were made, and how one
// that came on screen was ended without its OK (a WM_QUIT in its loop, or
// its window destroyed), in each case making MessageBoxW return 0.
thread_local int boxesMade = 0;
thread_local void (*endShownBox)(HWND box) = nullptr;

LRESULT CALLBACK CountBoxes(int code, WPARAM wp, LPARAM lp) {
  if (code == HCBT_CREATEWND) {
    if (win_test::ClassOf(reinterpret_cast<HWND>(wp)) == L"#32770") {
      ++boxesMade;
    }
  }
  return CallNextHookEx(nullptr, code, wp, lp);
}

// Runs in the box's own message loop.
void CALLBACK EndABoxOnScreen(HWND, UINT, UINT_PTR, DWORD) {
  if (const HWND box = win_test::MessageBoxOnScreen()) endShownBox(box);
}

// The system refuses the hook that notes a box coming on screen (it may,
// with its hooks or memory used up): a refusal no condition of a test
// machine makes, so the program's import of SetWindowsHookExW is patched.
// Every other hook goes through to the system's function.
decltype(&SetWindowsHookExW) systemSetHook = nullptr;
HHOOK WINAPI RefuseTheNotingHook(int type, HOOKPROC proc, HINSTANCE module,
                                 DWORD thread) {
  if (type == WH_CALLWNDPROC) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  return systemSetHook(type, proc, module, thread);
}

// A box that was on screen is never shown again, however it ended: the
// user saw it once. (Only a box that was never made is tried again, and
// only where the hook could tell that it was never shown.)
TEST(AppMessageBox, ABoxShownOnceIsNeverShownAgain) {
  struct Case {
    const char* name;
    void (*end)(HWND box);
    bool hookRefused;
  };
  const Case cases[] = {
      {"ended by WM_QUIT", [](HWND) { PostQuitMessage(0); }, false},
      {"its window destroyed", [](HWND box) { DestroyWindow(box); }, false},
      {"ended by WM_QUIT, its hook refused", [](HWND) { PostQuitMessage(0); },
       true},
      {"its window destroyed, its hook refused",
       [](HWND box) { DestroyWindow(box); }, true},
  };
  const BoxOwner owner;
  ASSERT_NE(owner.get(), nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    boxesMade = 0;
    endShownBox = c.end;
    const HHOOK hook =
        SetWindowsHookExW(WH_CBT, &CountBoxes, nullptr, GetCurrentThreadId());
    ASSERT_NE(hook, nullptr);
    std::optional<win_test::ImportPatch> refusal;
    if (c.hookRefused) {
      refusal.emplace("user32.dll", "SetWindowsHookExW",
                      reinterpret_cast<void*>(&RefuseTheNotingHook));
      systemSetHook =
          reinterpret_cast<decltype(&SetWindowsHookExW)>(refusal->original());
    }
    const UINT_PTR timer = SetTimer(nullptr, 0, 10, &EndABoxOnScreen);
    win::AppMessageBox(owner.get(), kText);
    refusal.reset();
    KillTimer(nullptr, timer);
    UnhookWindowsHookEx(hook);
    EXPECT_EQ(boxesMade, 1);
    MSG quit;
    PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE);
  }
}

}  // namespace
