// T.dat on disk under Windows (run under Wine as an unprivileged user, so
// read-only files behave as on Windows): reading the first line without
// rewriting, creation when missing, no sharing while open, access denied
// for a read-only file, the failure report at start-up, and writes that
// are all or nothing when a step fails.
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "time/now.h"
#include "time/shared_target.h"
#include "time/target_file.h"
#include "time/target_file_hook.h"
#include "time/target_text.h"
#include "win/app_message_box.h"
#include "win/module.h"
#include "win/file_error.h"

namespace {

// A thread routine has the system's calling convention (stdcall on i686):
// this one runs a plain function on the thread.
struct ThreadJob {
  DWORD (*run)(void*);
  void* arg;
};
DWORD WINAPI RunThreadJob(void* job) {
  const ThreadJob& j = *static_cast<ThreadJob*>(job);
  return j.run(j.arg);
}

using std::string;
using std::wstring;
using win::FileError;
using win::FileErrorKind;

TargetTime At(int y, int mo, int d, int h, int mi, int s) {
  return FromParts(y, mo, d, h, mi, s);
}

// A fresh, empty folder of its own per test, and T.dat's path in it.
class TargetFileTest : public ::testing::Test {
 public:
  void SetUp() override {
    static std::atomic<int> counter{0};
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    folder_ = wstring(temp) + L"horix-target-" +
              std::to_wstring(GetCurrentProcessId()) + L"-" +
              std::to_wstring(++counter) + L"\\";
    ASSERT_TRUE(CreateDirectoryW(folder_.c_str(), nullptr));
    path_ = folder_ + L"T.dat";
    StoreSharedTarget(TargetTime());
  }

  void TearDown() override {
    SetTargetFileHook(nullptr);
    for (const wstring& name : FolderNames()) {
      const wstring file = folder_ + name;
      SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_NORMAL);
      DeleteFileW(file.c_str());
    }
    RemoveDirectoryW(folder_.c_str());
  }

  // Every name in the folder: T.dat, and nothing else after any write.
  std::vector<wstring> FolderNames() const {
    std::vector<wstring> names;
    WIN32_FIND_DATAW found;
    const HANDLE find = FindFirstFileW((folder_ + L"*").c_str(), &found);
    if (find == INVALID_HANDLE_VALUE) return names;
    do {
      const wstring name = found.cFileName;
      if (name != L"." && name != L"..") names.push_back(name);
    } while (FindNextFileW(find, &found));
    FindClose(find);
    return names;
  }

  void WriteBytes(const string& bytes) const {
    const HANDLE h = CreateFileW(path_.c_str(), GENERIC_WRITE, 0, nullptr,
                                 CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &written,
              nullptr);
    CloseHandle(h);
    ASSERT_EQ(written, bytes.size());
  }

  // The file's bytes; "<missing>" when there is no file.
  string Bytes() const {
    const HANDLE h = CreateFileW(path_.c_str(), GENERIC_READ, FILE_SHARE_READ,
                                 nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
      return GetLastError() == ERROR_FILE_NOT_FOUND ? "<missing>" : "<unreadable>";
    }
    string bytes;
    char buffer[256];
    DWORD got = 0;
    while (ReadFile(h, buffer, sizeof buffer, &got, nullptr) && got > 0) {
      bytes.append(buffer, got);
    }
    CloseHandle(h);
    return bytes;
  }

  // Runs `write` and returns the FileError it throws; fails the test when
  // it throws nothing.
  template <typename Write>
  FileError ExpectFileError(Write&& write) {
    try {
      write();
    } catch (const FileError& e) {
      return e;
    }
    ADD_FAILURE() << "no FileError";
    return FileError(FileErrorKind::Generic, L"");
  }

  wstring folder_;
  wstring path_;
};

// Opens T.dat the way a second opener would, asking to share everything.
DWORD SecondOpenerError(const wstring& path) {
  const HANDLE h = CreateFileW(
      path.c_str(), GENERIC_READ,
      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
      OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return GetLastError();
  CloseHandle(h);
  return ERROR_SUCCESS;
}

// Records and closes the application message boxes this process shows,
// on a thread of its own, so that a test can run code that reports.
class MessageBoxWatcher {
 public:
  struct Box {
    wstring caption;
    wstring text;
    bool okOnly;
  };

  MessageBoxWatcher() {
    thread_ = CreateThread(nullptr, 0, &MessageBoxWatcher::Run, this, 0, nullptr);
  }
  ~MessageBoxWatcher() {
    stop_ = true;
    WaitForSingleObject(thread_, INFINITE);
    CloseHandle(thread_);
  }
  std::vector<Box> Boxes() {
    stop_ = true;
    WaitForSingleObject(thread_, INFINITE);
    return boxes_;
  }

 private:
  static DWORD WINAPI Run(void* self) {
    static_cast<MessageBoxWatcher*>(self)->Watch();
    return 0;
  }

  static BOOL CALLBACK CollectText(HWND child, LPARAM param) {
    wchar_t className[32] = {};
    GetClassNameW(child, className, 32);
    if (lstrcmpiW(className, L"Static") == 0) {
      const int n = GetWindowTextLengthW(child);
      if (n > 0) {
        wstring text(static_cast<size_t>(n) + 1, L'\0');
        GetWindowTextW(child, text.data(), n + 1);
        text.resize(static_cast<size_t>(n));
        *reinterpret_cast<wstring*>(param) = text;
      }
    }
    return TRUE;
  }

  static BOOL CALLBACK FindBox(HWND window, LPARAM param) {
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    wchar_t className[32] = {};
    GetClassNameW(window, className, 32);
    if (pid == GetCurrentProcessId() && IsWindowVisible(window) &&
        lstrcmpW(className, L"#32770") == 0) {
      *reinterpret_cast<HWND*>(param) = window;
      return FALSE;
    }
    return TRUE;
  }

  void Watch() {
    // Keeps going until stopped, and until no box is left open.
    for (;;) {
      HWND box = nullptr;
      EnumWindows(&MessageBoxWatcher::FindBox, reinterpret_cast<LPARAM>(&box));
      if (box == nullptr) {
        if (stop_) return;
        Sleep(20);
        continue;
      }
      Sleep(50);  // let the box finish showing
      Box seen;
      wchar_t caption[256] = {};
      GetWindowTextW(box, caption, 256);
      seen.caption = caption;
      EnumChildWindows(box, &MessageBoxWatcher::CollectText,
                       reinterpret_cast<LPARAM>(&seen.text));
      seen.okOnly = GetDlgItem(box, IDOK) != nullptr &&
                    GetDlgItem(box, IDCANCEL) == nullptr &&
                    GetDlgItem(box, IDYES) == nullptr;
      boxes_.push_back(seen);
      PostMessageW(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
      while (IsWindow(box)) Sleep(10);
    }
  }

  HANDLE thread_ = nullptr;
  std::atomic<bool> stop_{false};
  std::vector<Box> boxes_;
};

// ---------------------------------------------------------------- reading

TEST_F(TargetFileTest, ReadSetsTheTargetAndLeavesTheFileAlone) {
  struct Case {
    const char* name;
    string bytes;
    bool valid;
  };
  const Case cases[] = {
      {"as written", "2024-1-4-12:34:56", true},
      {"with LF", "2024-1-4-12:34:56\n", true},
      {"with CR LF and a second line", "2024-1-4-12:34:56\r\nnext", true},
      {"empty", "", false},
      {"numbers on the second line", "\n2024-1-4-12:34:56", false},
      {"30 February", "2024-2-30-0:0:0", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteBytes(c.bytes);
    WIN32_FILE_ATTRIBUTE_DATA before = {};
    GetFileAttributesExW(path_.c_str(), GetFileExInfoStandard, &before);
    StoreSharedTarget(At(2000, 1, 1, 0, 0, 0));
    Sleep(20);

    ReadTargetFile(path_);

    const TargetTime t = LoadSharedTarget();
    if (c.valid) {
      EXPECT_EQ(t.status, DateStatus::Valid);
      EXPECT_EQ(t.date, At(2024, 1, 4, 12, 34, 56).date);
    } else {
      EXPECT_EQ(t.status, DateStatus::Invalid);
      EXPECT_EQ(t.date, 0.0);
    }
    EXPECT_EQ(Bytes(), c.bytes);
    WIN32_FILE_ATTRIBUTE_DATA after = {};
    GetFileAttributesExW(path_.c_str(), GetFileExInfoStandard, &after);
    EXPECT_EQ(CompareFileTime(&before.ftLastWriteTime, &after.ftLastWriteTime), 0);
    EXPECT_EQ(FolderNames(), std::vector<wstring>{L"T.dat"});
  }
}

// A read that fails once the file is open ends the text there: here at
// once, so the target is Invalid, and the file is not rewritten.
TEST_F(TargetFileTest, ReadErrorAfterOpeningKeepsTheFile) {
  WriteBytes("2024-1-4-12:34:56");
  SetTargetFileHook([](TargetFileStep step, const wstring&) -> DWORD {
    return step == TargetFileStep::OpenedForReading ? ERROR_READ_FAULT : 0;
  });
  ReadTargetFile(path_);
  EXPECT_EQ(LoadSharedTarget().status, DateStatus::Invalid);
  EXPECT_EQ(Bytes(), "2024-1-4-12:34:56");
}

TEST_F(TargetFileTest, MissingFileIsCreatedWithNowPlusThreeDays) {
  MessageBoxWatcher watcher;
  const TargetTime before = Now();
  ReadTargetFile(path_);
  const TargetTime after = Now();

  const TargetTime target = LoadSharedTarget();
  EXPECT_EQ(target.status, DateStatus::Valid);
  // The clock may have ticked over a second in between.
  const double earliest = AddDays(before, 3.0).date;
  const double latest = AddDays(after, 3.0).date;
  EXPECT_GE(target.date, earliest);
  EXPECT_LE(target.date, latest);
  EXPECT_TRUE(target.date == earliest || target.date == latest);

  EXPECT_EQ(Bytes(), TargetText(target));
  EXPECT_EQ(FolderNames(), std::vector<wstring>{L"T.dat"});
  EXPECT_TRUE(watcher.Boxes().empty()) << "nothing is shown";
}

// ---------------------------------------------------------------- writing

TEST_F(TargetFileTest, WritesExactlyTheTextAndNothingOfTheOldOne) {
  StoreSharedTarget(At(2024, 12, 31, 23, 59, 59));
  WriteTargetFile(path_);
  EXPECT_EQ(Bytes(), "2024-12-31-23:59:59");

  StoreSharedTarget(At(2025, 1, 1, 0, 0, 0));
  WriteTargetFile(path_);
  EXPECT_EQ(Bytes(), "2025-1-1-0:0:0");

  StoreSharedTarget(FromParts(2024, 2, 30, 0, 0, 0));
  WriteTargetFile(path_);
  EXPECT_EQ(Bytes(), "-1--1--1--1:-1:-1");
  EXPECT_EQ(FolderNames(), std::vector<wstring>{L"T.dat"});
}

// While the file is open, for reading or writing, any other opening of it
// fails with a sharing violation.
TEST_F(TargetFileTest, SecondOpenerFailsWhileTheFileIsOpen) {
  static DWORD duringRead;
  static DWORD duringWrite;
  duringRead = duringWrite = ERROR_SUCCESS;
  WriteBytes("2024-1-4-12:34:56");
  SetTargetFileHook([](TargetFileStep step, const wstring& path) -> DWORD {
    if (step == TargetFileStep::OpenedForReading) duringRead = SecondOpenerError(path);
    if (step == TargetFileStep::WroteTemp) duringWrite = SecondOpenerError(path);
    return 0;
  });
  ReadTargetFile(path_);
  WriteTargetFile(path_);
  EXPECT_EQ(duringRead, static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  EXPECT_EQ(duringWrite, static_cast<DWORD>(ERROR_SHARING_VIOLATION));
}

// A write while someone else holds the file open fails with a sharing
// violation, names the full path and leaves the file as it was.
TEST_F(TargetFileTest, WriteWhileTheFileIsHeldFailsWithSharingViolation) {
  WriteBytes("2024-1-4-12:34:56");
  const HANDLE held = CreateFileW(path_.c_str(), GENERIC_READ, 0, nullptr,
                                  OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  StoreSharedTarget(At(2030, 6, 7, 8, 9, 10));
  const FileError e = ExpectFileError([&] { WriteTargetFile(path_); });
  CloseHandle(held);
  EXPECT_EQ(e.kind(), FileErrorKind::SharingViolation);
  EXPECT_EQ(e.path(), path_);
  EXPECT_EQ(Bytes(), "2024-1-4-12:34:56");
  EXPECT_EQ(FolderNames(), std::vector<wstring>{L"T.dat"});
}

TEST_F(TargetFileTest, ReadOnlyFileReadsButWriteFailsAsAccessDenied) {
  WriteBytes("2024-1-4-12:34:56");
  ASSERT_TRUE(SetFileAttributesW(path_.c_str(), FILE_ATTRIBUTE_READONLY));

  ReadTargetFile(path_);
  EXPECT_EQ(LoadSharedTarget().date, At(2024, 1, 4, 12, 34, 56).date);

  StoreSharedTarget(At(2030, 6, 7, 8, 9, 10));
  const FileError e = ExpectFileError([&] { WriteTargetFile(path_); });
  EXPECT_EQ(e.kind(), FileErrorKind::AccessDenied);
  EXPECT_EQ(e.path(), path_);
  EXPECT_EQ(Bytes(), "2024-1-4-12:34:56");
  EXPECT_EQ(FolderNames(), std::vector<wstring>{L"T.dat"});
  // The target in memory stays what was stored.
  EXPECT_EQ(LoadSharedTarget().date, At(2030, 6, 7, 8, 9, 10).date);
}

// Whichever step of a write fails, T.dat keeps its previous bytes whole (or
// stays missing), no temporary file is left behind, and the error names
// T.dat with the kind of failure.
TEST_F(TargetFileTest, FailedWriteLeavesTheOldFileWhole) {
  static TargetFileStep failAt;
  static DWORD failWith;
  SetTargetFileHook([](TargetFileStep step, const wstring&) -> DWORD {
    return step == failAt ? failWith : 0;
  });
  struct Case {
    const char* name;
    TargetFileStep step;
    DWORD error;
    FileErrorKind kind;
  };
  const Case cases[] = {
      {"holding T.dat", TargetFileStep::HeldForWriting, ERROR_LOCK_VIOLATION,
       FileErrorKind::LockViolation},
      {"after creating the temporary file", TargetFileStep::CreatedTemp,
       ERROR_ACCESS_DENIED, FileErrorKind::AccessDenied},
      {"writing the temporary file", TargetFileStep::WroteTemp, ERROR_DISK_FULL,
       FileErrorKind::DiskFull},
      {"a write error counts as a full disk", TargetFileStep::WroteTemp,
       ERROR_WRITE_FAULT, FileErrorKind::DiskFull},
      {"replacing T.dat", TargetFileStep::Replacing, ERROR_SHARING_VIOLATION,
       FileErrorKind::SharingViolation},
  };
  for (const bool existed : {true, false}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(string(c.name) + (existed ? ", T.dat there" : ", no T.dat"));
      if (existed) {
        WriteBytes("2024-12-31-23:59:59");
      } else {
        DeleteFileW(path_.c_str());
      }
      failAt = c.step;
      failWith = c.error;
      StoreSharedTarget(At(2025, 1, 1, 0, 0, 0));

      const FileError e = ExpectFileError([&] { WriteTargetFile(path_); });
      EXPECT_EQ(e.kind(), c.kind);
      EXPECT_EQ(e.path(), path_);
      EXPECT_EQ(Bytes(), existed ? "2024-12-31-23:59:59" : "<missing>");
      EXPECT_EQ(FolderNames().size(), existed ? 1u : 0u);
    }
  }
  // And with no fault, the same write goes through.
  failWith = 0;
  WriteTargetFile(path_);
  EXPECT_EQ(Bytes(), "2025-1-1-0:0:0");
}

// The replacement itself failing for real: someone opens T.dat between the
// write and the replacement.
TEST_F(TargetFileTest, ReplacementRefusedByAnotherOpenerKeepsTheOldFile) {
  static HANDLE intruder;
  intruder = INVALID_HANDLE_VALUE;
  WriteBytes("2024-12-31-23:59:59");
  SetTargetFileHook([](TargetFileStep step, const wstring& path) -> DWORD {
    if (step == TargetFileStep::Replacing) {
      intruder = CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr,
                             OPEN_EXISTING, 0, nullptr);
    }
    return 0;
  });
  StoreSharedTarget(At(2025, 1, 1, 0, 0, 0));
  const FileError e = ExpectFileError([&] { WriteTargetFile(path_); });
  ASSERT_NE(intruder, INVALID_HANDLE_VALUE);
  CloseHandle(intruder);
  EXPECT_EQ(e.kind(), FileErrorKind::SharingViolation);
  EXPECT_EQ(e.path(), path_);
  EXPECT_EQ(Bytes(), "2024-12-31-23:59:59");
  EXPECT_EQ(FolderNames(), std::vector<wstring>{L"T.dat"});
}

// Four threads write at once, as four confirmed settings dialogs could,
// while a fifth keeps reading the file: every write either goes through or
// fails with a sharing violation, and the file only ever holds one whole
// text.
TEST_F(TargetFileTest, OverlappingWritesNeverMixTheirBytes) {
  static const char* const kTexts[] = {"2024-12-31-23:59:59", "2025-1-1-0:0:0",
                                       "100-1-1-0:0:0", "9999-12-31-23:59:59"};
  WriteBytes(kTexts[0]);
  struct Shared {
    TargetFileTest* test;
    std::atomic<int> writersLeft{4};
    std::atomic<int> succeeded{0};
    std::atomic<int> conflicts{0};
    std::atomic<int> otherErrors{0};
    std::atomic<int> mixed{0};
    std::atomic<int> index{0};
    std::atomic<DWORD> lastOther{0};
  } shared;
  shared.test = this;

  auto writer = [](void* p) -> DWORD {
    Shared& s = *static_cast<Shared*>(p);
    const int i = s.index++;
    const TargetTime t = i == 0   ? At(2024, 12, 31, 23, 59, 59)
                         : i == 1 ? At(2025, 1, 1, 0, 0, 0)
                         : i == 2 ? At(100, 1, 1, 0, 0, 0)
                                  : At(9999, 12, 31, 23, 59, 59);
    for (int n = 0; n < 150; ++n) {
      StoreSharedTarget(t);
      try {
        WriteTargetFile(s.test->path_);
        ++s.succeeded;
      } catch (const FileError& e) {
        if (e.kind() == FileErrorKind::SharingViolation) {
          ++s.conflicts;
        } else {
          ++s.otherErrors;
          s.lastOther = e.osError();
        }
      }
    }
    --s.writersLeft;
    return 0;
  };
  auto reader = [](void* p) -> DWORD {
    Shared& s = *static_cast<Shared*>(p);
    while (s.writersLeft > 0) {
      const string bytes = s.test->Bytes();
      if (bytes == "<unreadable>") continue;  // in use or being replaced
      bool whole = false;
      for (const char* text : kTexts) whole = whole || bytes == text;
      if (!whole) ++s.mixed;
      Sleep(1);
    }
    return 0;
  };
  ThreadJob writeJob{writer, &shared};
  ThreadJob readJob{reader, &shared};
  std::vector<HANDLE> threads;
  for (int i = 0; i < 4; ++i) {
    threads.push_back(CreateThread(nullptr, 0, &RunThreadJob, &writeJob, 0, nullptr));
  }
  threads.push_back(CreateThread(nullptr, 0, &RunThreadJob, &readJob, 0, nullptr));
  for (HANDLE h : threads) {
    WaitForSingleObject(h, INFINITE);
    CloseHandle(h);
  }
  EXPECT_EQ(shared.mixed.load(), 0);
  EXPECT_EQ(shared.otherErrors.load(), 0) << "last os error " << shared.lastOther;
  EXPECT_GT(shared.succeeded.load(), 0);
  EXPECT_EQ(shared.succeeded + shared.conflicts, 600);
  bool whole = false;
  for (const char* text : kTexts) whole = whole || Bytes() == text;
  EXPECT_TRUE(whole) << Bytes();
  EXPECT_EQ(FolderNames(), std::vector<wstring>{L"T.dat"});
}

// ------------------------------------------------------ the failure report

// No T.dat and a folder that cannot take one: reading uses now plus three
// days and hands the error back, showing nothing. The start-up reports it
// as every failed save is reported: the save-failed box first and then the
// file error's own report naming the full path, both OK-only boxes
// captioned with the program's name.
TEST_F(TargetFileTest, StartUpReportsAFailedCreation) {
  const wstring path = folder_ + L"no such folder\\T.dat";
  std::optional<FileError> error;
  {
    MessageBoxWatcher watcher;
    const TargetTime before = Now();
    error = ReadTargetFile(path);
    const TargetTime target = LoadSharedTarget();
    EXPECT_EQ(target.status, DateStatus::Valid);
    EXPECT_GE(target.date, AddDays(before, 3.0).date);
    EXPECT_TRUE(watcher.Boxes().empty()) << "reading shows nothing itself";
  }
  ASSERT_TRUE(error.has_value());
  std::vector<MessageBoxWatcher::Box> boxes;
  {
    MessageBoxWatcher watcher;
    win::ReportSaveFailed(nullptr, *error);
    boxes = watcher.Boxes();
  }
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].text, wstring(win::kSaveFailedText));
  EXPECT_EQ(boxes[1].text,
            FileError(FileErrorKind::BadPath, path).ReportText());
  EXPECT_NE(boxes[1].text.find(path), wstring::npos);
  for (const auto& box : boxes) {
    EXPECT_EQ(box.caption, win::ApplicationName());
    EXPECT_TRUE(box.okOnly);
  }
}

}  // namespace
