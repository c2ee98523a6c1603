// Saving a live display window's settings: the record overwrites the start
// of the existing file and nothing else, a save never creates the file, a
// file that cannot be written is reported with its kind and path, and a
// drag saves on release and reports a failure in the unit's order.
#include <windows.h>

#include <gtest/gtest.h>

#include <iterator>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "display/display_window.h"
#include "display/failure_report.h"
#include "display/settings_record.h"
#include "display/window_font.h"
#include "tests/win/held_file.h"
#include "tests/win/win_test_support.h"
#include "win/app_message_box.h"
#include "win/file_error.h"

namespace {

using win::FileError;
using win::FileErrorKind;
using win_test::Box;
using win_test::ProbeWindow;
using win_test::ReadBytes;
using win_test::RecordBytes;
using win_test::RecordedBoxes;
using win_test::RecordOf;
using win_test::SizeOf;
using win_test::TempFolder;
using win_test::TestTime;
using win_test::WindowRectOf;
using win_test::WriteBytes;

SettingsRecord Saved() {
  LOGFONTW lf{};
  lf.lfHeight = -30;
  lf.lfCharSet = 1;
  wcscpy(lf.lfFaceName, L"Arial");
  return RecordOf({10, 20, 310, 120}, 0x00336699, lf);
}

// A left-button drag by (dx, dy) from client point (x, y), sent as the
// mouse would send it.
void Drag(HWND hwnd, int x, int y, int dx, int dy) {
  SendMessageW(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
  // The window has moved under the cursor by the time of the release: the
  // release is where the grab point now is.
  SendMessageW(hwnd, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(x + dx, y + dy));
  SendMessageW(hwnd, WM_LBUTTONUP, 0, MAKELPARAM(x, y));
}

// A left-button click at client point (x, y): the release saves the
// settings where the window is.
void Click(HWND hwnd, int x, int y) {
  SendMessageW(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
  SendMessageW(hwnd, WM_LBUTTONUP, 0, MAKELPARAM(x, y));
}

class DisplaySave : public ::testing::Test {
 protected:
  void TearDown() override {
    EXPECT_TRUE(boxes_.Take().empty()) << "unexpected message boxes";
  }

  TempFolder folder_;
  RecordedBoxes boxes_;
  TestTime time_;
};

TEST_F(DisplaySave, SaveOverwritesTheFirst112BytesAndKeepsTheRest) {
  const std::wstring path = folder_ / L"Miao.dat";
  const std::string tail("\0\xFFtail of the file", 18);
  WriteBytes(path, RecordBytes(Saved()) + tail);
  ProbeWindow window(
      TimeUnit::Seconds, folder_.path(), time_, [&](ProbeWindow& w) {
        KillTimer(w.hwnd(), kTickTimerId);
        WindowStyle style = w.Style();
        style.textColour = 0x00ABCDEF;
        LOGFONTW& lf = style.font;
        lf.lfWeight = 700;
        w.ApplyStyle(style);
        MoveWindow(w.hwnd(), 123, 45, 200, 60, FALSE);

        Click(w.hwnd(), 4, 4);

        const RECT placed{123, 45, 323, 105};
        EXPECT_EQ(win_test::WindowRectOf(w.hwnd()), placed);
        EXPECT_EQ(ReadBytes(path),
                  RecordBytes(RecordOf(placed, 0x00ABCDEF, lf)) + tail);
      });
  window.Run();
  EXPECT_EQ(folder_.Names(), std::vector<std::wstring>{L"Miao.dat"});
}

// A save meets the file as something else has left it: deleted while the
// program runs (a save never creates it again), read-only (ctest runs these
// programs as an unprivileged user, so it refuses writing as on Windows;
// Wine as root would ignore it), or held by another program. A holder that
// lets others write it (a sync client reading it, sharing everything)
// never stops the save; one that does not, and does not let go within the
// bound, makes it fail with a sharing violation; one that lets go within
// the bound is waited out. A failed save leaves the file as it was and the
// window as it is, and is reported every time, the Seconds window's error
// report before the save-failed box.
TEST_F(DisplaySave, ASaveMeetsTheFileAsOthersLeftIt) {
  struct Case {
    const char* name;
    enum { Deleted, ReadOnly, Held } how;
    DWORD share;  // the holder's
    bool letsGo;  // within the bound, once the first save has begun
    bool saved;
    FileErrorKind kind;  // when it fails
  };
  const DWORD kEverything =
      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
  const Case cases[] = {
      {"file deleted while running: not created again", Case::Deleted, 0, false,
       false, FileErrorKind::FileNotFound},
      {"read-only file", Case::ReadOnly, 0, false, false,
       FileErrorKind::AccessDenied},
      {"held, sharing reading, writing and deletion",
       Case::Held,
       kEverything,
       false,
       true,
       {}},
      {"held, sharing reading and writing",
       Case::Held,
       FILE_SHARE_READ | FILE_SHARE_WRITE,
       false,
       true,
       {}},
      {"held, sharing reading", Case::Held, FILE_SHARE_READ, false, false,
       FileErrorKind::SharingViolation},
      {"held, sharing nothing", Case::Held, 0, false, false,
       FileErrorKind::SharingViolation},
      {"held, sharing nothing, let go within the bound",
       Case::Held,
       0,
       true,
       true,
       {}},
  };
  HWND owners[std::size(cases)] = {};
  std::wstring paths[std::size(cases)];
  win_test::RunConcurrently(std::size(cases), [&](size_t i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.name);
    TempFolder folder;
    const std::wstring path = paths[i] = folder / L"Miao.dat";
    const std::string bytes = RecordBytes(Saved());
    WriteBytes(path, bytes);
    RECT placed{};
    ProbeWindow window(
        TimeUnit::Seconds, folder.path(), time_, [&](ProbeWindow& w) {
          owners[i] = w.hwnd();
          KillTimer(w.hwnd(), kTickTimerId);
          std::optional<win_test::HeldFile> held;
          switch (c.how) {
            case Case::Deleted:
              ASSERT_TRUE(DeleteFileW(path.c_str()));
              break;
            case Case::ReadOnly:
              ASSERT_TRUE(
                  SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_READONLY));
              break;
            case Case::Held:
              held.emplace(path, GENERIC_READ, c.share);
              ASSERT_TRUE(held->held());
              break;
          }
          MoveWindow(w.hwnd(), 500, 400, 100, 50, FALSE);
          placed = WindowRectOf(w.hwnd());
          const WindowStyle style = w.Style();
          // A scanner's look lets go a moment after the save began, while the
          // save waits it out on this thread.
          if (c.letsGo) held->LetGoAfter(100);
          for (int attempt = 0; attempt < 2; ++attempt) Click(w.hwnd(), 4, 4);
          // The window keeps what it had.
          EXPECT_EQ(w.Style().textColour, style.textColour);
          EXPECT_EQ(w.Style().font, style.font);
          EXPECT_EQ(WindowRectOf(w.hwnd()).left, 500);
        });
    window.Run();
    const std::string after =
        c.saved ? RecordBytes(
                      RecordOf(placed, Saved().colour, ToLogFont(Saved().font)))
        : c.how == Case::Deleted ? "<missing>"
                                 : bytes;
    EXPECT_EQ(ReadBytes(path), after);
    EXPECT_EQ(folder.Names().size(), c.how == Case::Deleted ? 0u : 1u);
  });

  // Each failed save named its kind and its file, every time.
  const std::vector<Box> boxes = boxes_.Take();
  size_t failing = 0;
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].name);
    std::vector<std::wstring> expected;
    if (!cases[i].saved) {
      ++failing;
      const std::wstring report =
          FileErrorText(FileError(cases[i].kind, paths[i]));
      expected = {report, SaveFailedText(), report, SaveFailedText()};
    }
    EXPECT_EQ(TextsOwnedBy(boxes, owners[i]), expected);
  }
  EXPECT_EQ(boxes.size(), 4 * failing) << "boxes of no window";
}

// A drag moves the window so that the grabbed point stays under the
// cursor, shows the move cursor, and the release saves where it ended; a
// click without a move saves the unchanged rectangle over whatever the
// file holds.
TEST_F(DisplaySave, DragMovesTheWindowAndTheReleaseSavesIt) {
  const std::wstring path = folder_ / L"Shi.dat";
  WriteBytes(path, RecordBytes(Saved()));
  ProbeWindow window(
      TimeUnit::Hours, folder_.path(), time_, [&](ProbeWindow& w) {
        const HWND hwnd = w.hwnd();
        ASSERT_TRUE(w.PumpUntilShown());
        const RECT start = WindowRectOf(hwnd);

        SendMessageW(hwnd, WM_MOUSEMOVE, 0, MAKELPARAM(3, 3));
        EXPECT_EQ(GetCursor(), LoadCursorW(nullptr, IDC_SIZEALL));
        EXPECT_EQ(WindowRectOf(hwnd), start) << "a move without the button";

        SendMessageW(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(10, 5));
        EXPECT_EQ(GetCapture(), hwnd);
        SendMessageW(hwnd, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(40, 25));
        RECT moved = start;
        OffsetRect(&moved, 30, 20);
        EXPECT_EQ(WindowRectOf(hwnd), moved);
        // Far outside the window, as a captured mouse can be.
        SendMessageW(hwnd, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(-200, -100));
        OffsetRect(&moved, -210, -105);
        EXPECT_EQ(WindowRectOf(hwnd), moved);
        EXPECT_EQ(ReadBytes(path), RecordBytes(Saved()))
            << "saved before release";
        SendMessageW(hwnd, WM_LBUTTONUP, 0, MAKELPARAM(-200, -100));
        EXPECT_EQ(GetCapture(), nullptr);
        EXPECT_EQ(ReadBytes(path),
                  RecordBytes(RecordOf(moved, Saved().colour,
                                       ToLogFont(Saved().font))));

        // A move after the release no longer drags.
        SendMessageW(hwnd, WM_MOUSEMOVE, 0, MAKELPARAM(60, 60));
        EXPECT_EQ(WindowRectOf(hwnd), moved);

        // A click rewrites the file with what the window holds.
        WriteBytes(path, std::string(112, 'x') + "tail");
        SendMessageW(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(4, 4));
        SendMessageW(hwnd, WM_LBUTTONUP, 0, MAKELPARAM(4, 4));
        EXPECT_EQ(WindowRectOf(hwnd), moved);
        EXPECT_EQ(ReadBytes(path),
                  RecordBytes(RecordOf(moved, Saved().colour,
                                       ToLogFont(Saved().font))) +
                      "tail");
      });
  window.Run();
}

// A drag that loses the mouse capture (the settings dialog opened by a
// right press during the drag takes it, or another program's window does)
// ends there, as a release would: the place is saved, and the window no
// longer follows the pointer with no button down.
TEST_F(DisplaySave, ADragEndsWhenTheCaptureGoesElsewhere) {
  const std::wstring path = folder_ / L"Fen.dat";
  WriteBytes(path, RecordBytes(Saved()));
  ProbeWindow window(
      TimeUnit::Minutes, folder_.path(), time_, [&](ProbeWindow& w) {
        const HWND hwnd = w.hwnd();
        ASSERT_TRUE(w.PumpUntilShown());
        const RECT start = WindowRectOf(hwnd);
        SendMessageW(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(10, 5));
        SendMessageW(hwnd, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(40, 25));
        RECT moved = start;
        OffsetRect(&moved, 30, 20);
        ASSERT_EQ(WindowRectOf(hwnd), moved);

        // Another window of this thread takes the capture, as a dialog does.
        const win_test::OwnerWindow other({600, 500, 700, 560});
        SetCapture(other.get());
        ASSERT_EQ(GetCapture(), other.get());
        EXPECT_EQ(ReadBytes(path),
                  RecordBytes(RecordOf(moved, Saved().colour,
                                       ToLogFont(Saved().font))));
        ReleaseCapture();
        SendMessageW(hwnd, WM_MOUSEMOVE, 0, MAKELPARAM(90, 70));
        EXPECT_EQ(WindowRectOf(hwnd), moved) << "it still follows the pointer";
        // The release that comes later saves once more, as any release does.
        SendMessageW(hwnd, WM_LBUTTONUP, 0, MAKELPARAM(90, 70));
        EXPECT_EQ(WindowRectOf(hwnd), moved);
      });
  window.Run();
}

// A settings file another program held when the window started: the
// window came up with the defaults, and they are not written over the
// user's file by a click that moves nothing. The file is read again while
// the window waits: once the holder has let go, the window takes its
// place, colour and font. A window the user moves first is saved where it
// was moved, and reads the file no more.
TEST_F(DisplaySave, AFileHeldAtTheStartIsTheUsersUntilTheWindowIsMoved) {
  for (const bool movedFirst : {false, true}) {
    SCOPED_TRACE(movedFirst ? "moved before the holder let go"
                            : "left alone until the holder let go");
    TempFolder folder;
    const std::wstring path = folder / L"Tian.dat";
    const std::string saved = RecordBytes(Saved());
    WriteBytes(path, saved);
    win_test::HeldFile held(path);
    ASSERT_TRUE(held.held());
    ProbeWindow window(
        TimeUnit::Days, folder.path(), time_, [&](ProbeWindow& w) {
          const HWND hwnd = w.hwnd();
          ASSERT_TRUE(w.PumpUntilShown());
          const RECT start = WindowRectOf(hwnd);
          EXPECT_EQ(start.left, 0);
          EXPECT_EQ(start.top, 0);
          EXPECT_EQ(w.Style().font, win_test::DefaultLogFont());

          // Each look again at the held file is one look: the window's ticks
          // do not wait out the holder (that would pause them a second, every
          // second).
          if (!movedFirst) {
            for (int look = 0; look < 2; ++look) {
              ULONGLONG took = 0;
              ASSERT_TRUE(win_test::DispatchUntil(
                  [&](const MSG& m) {
                    return m.hwnd == hwnd && m.message == WM_TIMER &&
                           m.wParam == kSettingsRetryTimerId;
                  },
                  5000, &took))
                  << "the window does not look at its file again";
              EXPECT_LT(took, 500u) << "a look again waited for the holder";
            }
          }

          // A click that moves nothing writes nothing (not even an attempt
          // that would meet the hold and be reported).
          Click(hwnd, 4, 4);
          EXPECT_TRUE(boxes_.Take().empty());
          if (movedFirst) {
            Drag(hwnd, 8, 8, 25, 15);
            // Saved, and reported: the holder still has the file.
            EXPECT_EQ(TextsOwnedBy(boxes_.Take(), hwnd),
                      std::vector<std::wstring>{SaveFailedText()});
          }
          held.LetGo();
          if (movedFirst) {
            // The window reads the file no more: a click saves it where it is.
            const RECT dragged = WindowRectOf(hwnd);
            Click(hwnd, 4, 4);
            EXPECT_EQ(ReadBytes(path),
                      RecordBytes(RecordOf(dragged, kDefaultTextColour,
                                           win_test::DefaultLogFont())));
            return;
          }
          // Once the holder lets go, the next look takes the file's record.
          ASSERT_TRUE(win_test::PumpUntil(
              [&] { return WindowRectOf(hwnd).left == Saved().left; }, 10000))
              << "the window never took its settings file";
          EXPECT_EQ(WindowRectOf(hwnd).top, Saved().top);
          EXPECT_EQ(w.Style().textColour, Saved().colour);
          EXPECT_EQ(w.Style().font, ToLogFont(Saved().font));
          EXPECT_TRUE(w.PumpUntilShown());
          EXPECT_EQ(ReadBytes(path), saved);
        });
    window.Run();
    if (!movedFirst) {
      EXPECT_EQ(ReadBytes(path), saved);
    }
  }
}

// A drag whose save fails: the window stays where it was dragged; the
// Seconds window shows the error's own report and then the save-failed
// box, the others only the save-failed box, each owned by the window.
TEST_F(DisplaySave, FailedSaveAfterADragReportsInTheUnitsOrder) {
  struct Case {
    TimeUnit unit;
    const wchar_t* file;
    bool withReport;
  };
  const Case cases[] = {
      {TimeUnit::Seconds, L"Miao.dat", true},
      {TimeUnit::Minutes, L"Fen.dat", false},
      {TimeUnit::Hours, L"Shi.dat", false},
      {TimeUnit::Days, L"Tian.dat", false},
  };
  HWND owners[std::size(cases)] = {};
  std::wstring paths[std::size(cases)];
  TempFolder folder;
  win_test::RunConcurrently(std::size(cases), [&](size_t i) {
    const Case& c = cases[i];
    SCOPED_TRACE(static_cast<int>(c.unit));
    paths[i] = folder / c.file;
    WriteBytes(paths[i], RecordBytes(Saved()));
    ProbeWindow window(c.unit, folder.path(), time_, [&](ProbeWindow& w) {
      const HWND hwnd = owners[i] = w.hwnd();
      ASSERT_TRUE(DeleteFileW(paths[i].c_str()));
      const RECT start = WindowRectOf(hwnd);
      Drag(hwnd, 8, 8, 25, -15);
      const RECT dragged = WindowRectOf(hwnd);
      EXPECT_EQ(dragged.left, start.left + 25);
      EXPECT_EQ(dragged.top, start.top - 15);
      EXPECT_EQ(SizeOf(dragged).cx, SizeOf(start).cx);
      EXPECT_EQ(GetCapture(), nullptr);
    });
    window.Run();
    EXPECT_EQ(ReadBytes(paths[i]), "<missing>");
  });

  // Each window's boxes, in the order that window showed them.
  const std::vector<Box> boxes = boxes_.Take();
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(static_cast<int>(c.unit));
    std::vector<std::wstring> expected;
    if (c.withReport) {
      expected.push_back(
          FileErrorText(FileError(FileErrorKind::FileNotFound, paths[i])));
    }
    expected.push_back(SaveFailedText());
    EXPECT_EQ(TextsOwnedBy(boxes, owners[i]), expected);
  }
  EXPECT_EQ(boxes.size(), std::size(cases) + 1) << "boxes of no window";
}

// The program's message, and one report of its own for every kind of file
// error, each naming the full path (spaces and Chinese included) exactly
// once.
TEST(FailureReport, TextsComeFromTheStringTableAndNameThePath) {
  EXPECT_EQ(SaveFailedText(), L"创建数据文件失败，程序设置可能无法保存。");
  const std::wstring path = L"C:\\程序 文件夹\\Miao.dat";
  // Each text as the program has always shown it, %1 standing for the
  // path.
  const struct {
    FileErrorKind kind;
    const wchar_t* text;
  } kinds[] = {
      {FileErrorKind::Generic, L"访问 %1 时发生未知错误。"},
      {FileErrorKind::FileNotFound, L"找不到 %1。"},
      {FileErrorKind::BadPath, L"%1 包含无效路径。"},
      {FileErrorKind::TooManyOpenFiles, L"无法打开 %1，因为打开的文件太多。"},
      {FileErrorKind::AccessDenied, L"拒绝访问 %1。"},
      {FileErrorKind::InvalidFile, L"使用了与 %1 关联的无效文件句柄。"},
      {FileErrorKind::DirectoryFull, L"无法创建 %1，因为目录已满。"},
      {FileErrorKind::HardIO, L"访问 %1 时发生硬件 I/O 错误。"},
      {FileErrorKind::SharingViolation, L"访问 %1 时发生共享冲突。"},
      {FileErrorKind::LockViolation, L"试图锁定 %1 中已被锁定的区域。"},
      {FileErrorKind::DiskFull, L"写入 %1 时磁盘已满。"},
      {FileErrorKind::EndOfFile, L"试图越过 %1 的结尾进行访问。"},
  };
  std::set<std::wstring> texts;
  for (const auto& k : kinds) {
    SCOPED_TRACE(static_cast<int>(k.kind));
    const std::wstring text = FileErrorText(FileError(k.kind, path));
    std::wstring expected = k.text;
    expected.replace(expected.find(L"%1"), 2, path);
    EXPECT_EQ(text, expected);
    const auto at = text.find(path);
    ASSERT_NE(at, std::wstring::npos);
    EXPECT_EQ(text.find(path, at + 1), std::wstring::npos);
    texts.insert(text);
  }
  EXPECT_EQ(texts.size(), std::size(kinds));
  // A path holding the placeholder itself is taken as it is.
  EXPECT_EQ(
      FileErrorText(FileError(FileErrorKind::FileNotFound, L"C:\\%1.dat")),
      L"找不到 C:\\%1.dat。");
}

}  // namespace
