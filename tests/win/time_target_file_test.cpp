// T.dat on disk under Windows (run under Wine as an unprivileged user, so
// read-only files and folders behave as on Windows): reading the first line
// without rewriting, creation when missing, no sharing while open, access
// denied for a read-only file, writes that replace T.dat whole and keep its
// attributes, the in-place write in a folder that takes no new file, and
// the failure report at start-up. Every condition is a real one: files
// held open by the test, read-only files, read-only folders.
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "display/failure_report.h"
#include "tests/win/held_file.h"
#include "tests/win/requirements.h"
#include "tests/win/win_test_support.h"
#include "tests/win/wine_deviations.h"
#include "time/now.h"
#include "time/shared_target.h"
#include "time/target_file.h"
#include "time/target_text.h"
#include "win/app_message_box.h"
#include "win/file_error.h"
#include "win/module.h"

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
using win_test::HeldFile;

TargetTime At(int y, int mo, int d, int h, int mi, int s) {
  return FromParts(y, mo, d, h, mi, s);
}

// Makes `folder` (the test user's own) take new files or refuse them.
// Under Wine a folder's read-only attribute is not applied to the Unix
// folder (and Windows ignores it for folders anyway); the folder's Unix mode
// is what refuses new files to the unprivileged user the tests run as. So
// the mode is set with chmod, which Wine starts as a Unix process in the
// folder itself. Wine does not report when such a process has ended (its
// handle is signalled at once), so the change itself is waited for: Wine
// shows a folder without write permission as read-only, and the change of
// the folder's mode is a change of its attributes in the folder above,
// which a change notification reports. False where it cannot be made (not
// under Wine), or when the change has not come within 30 s.
bool SetFolderWritable(const wstring& folder, bool writable) {
  if (!win_test::UnderWine()) return false;
  win_test::kFolderModeByChmod.Use();
  if (GetFileAttributesW(folder.c_str()) == INVALID_FILE_ATTRIBUTES)
    return false;
  const auto changed = [&] {
    const DWORD attributes = GetFileAttributesW(folder.c_str());
    return ((attributes & FILE_ATTRIBUTE_READONLY) == 0) == writable;
  };
  if (changed()) return true;
  const wstring trimmed = folder.substr(0, folder.find_last_not_of(L'\\') + 1);
  const wstring parent = trimmed.substr(0, trimmed.find_last_of(L'\\') + 1);
  const HANDLE notification = FindFirstChangeNotificationW(
      parent.c_str(), FALSE, FILE_NOTIFY_CHANGE_ATTRIBUTES);
  if (notification == INVALID_HANDLE_VALUE) return false;
  wstring command =
      writable ? L"Z:\\bin\\chmod 0755 ." : L"Z:\\bin\\chmod 0555 .";
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process = {};
  bool done = false;
  if (CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0,
                     nullptr, folder.c_str(), &startup, &process)) {
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    // Other changes in the folder above (other tests' folders) wake the
    // wait too; each is followed by a look at this folder.
    const ULONGLONG deadline = GetTickCount64() + 30000;
    while (!(done = changed())) {
      const ULONGLONG now = GetTickCount64();
      if (now >= deadline ||
          WaitForSingleObject(notification,
                              static_cast<DWORD>(deadline - now)) !=
              WAIT_OBJECT_0 ||
          !FindNextChangeNotification(notification)) {
        done = changed();
        break;
      }
    }
  }
  FindCloseChangeNotification(notification);
  return done;
}

// The ways other programs hold a file next to the program: a sync client
// or a virus scanner reads it and lets others read, write and delete it;
// others share less; a program that locks it shares nothing.
struct HoldKind {
  const char* name;
  DWORD access;
  DWORD share;
};
const HoldKind kHolds[] = {
    {"reads, shares reading, writing and deletion", GENERIC_READ,
     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE},
    {"reads, shares reading and writing", GENERIC_READ,
     FILE_SHARE_READ | FILE_SHARE_WRITE},
    {"reads, shares reading", GENERIC_READ, FILE_SHARE_READ},
    {"reads, shares nothing", GENERIC_READ, 0},
    {"reads and writes, shares nothing", GENERIC_READ | GENERIC_WRITE, 0},
};
bool SharesReading(const HoldKind& hold) {
  return (hold.share & FILE_SHARE_READ) != 0;
}

// The case of the access control list.
const win_test::Requires kNeeds("TargetFileTest", {&win_test::kAccessLists});

// A fresh, empty folder of its own per test, and T.dat's path in it.
class TargetFileTest : public ::testing::Test {
 public:
  void SetUp() override { Fresh(); }

  void TearDown() override {
    SetFolderWritable(folder_, true);
    temp_.reset();
  }

  // Empties the folder, for the next case of a table: a new one.
  void Fresh() {
    if (temp_) TearDown();
    temp_.emplace();
    folder_ = temp_->path();
    path_ = folder_ + L"T.dat";
  }

  // Every name in the folder: T.dat, and nothing else after any write.
  std::vector<wstring> FolderNames() const { return temp_->Names(); }

  void WriteBytes(const string& bytes) const {
    win_test::WriteBytes(path_, bytes);
  }

  // The file's bytes; "<missing>" when there is no file.
  string Bytes() const { return win_test::ReadBytes(path_); }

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

  wstring TempPath() const { return path_ + L".tmp"; }

  std::optional<win_test::TempFolder> temp_;
  wstring folder_;
  wstring path_;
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
    // A write time long past, which any rewrite would replace with now.
    {
      const HANDLE h = CreateFileW(path_.c_str(), FILE_WRITE_ATTRIBUTES, 0,
                                   nullptr, OPEN_EXISTING, 0, nullptr);
      ASSERT_NE(h, INVALID_HANDLE_VALUE);
      SYSTEMTIME past = {2001, 2, 0, 3, 4, 5, 6, 0};
      FILETIME written = {};
      SystemTimeToFileTime(&past, &written);
      EXPECT_TRUE(SetFileTime(h, nullptr, nullptr, &written));
      CloseHandle(h);
    }
    WIN32_FILE_ATTRIBUTE_DATA before = {};
    GetFileAttributesExW(path_.c_str(), GetFileExInfoStandard, &before);
    const TargetTime t = ReadTargetFile(path_).target;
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
    EXPECT_EQ(CompareFileTime(&before.ftLastWriteTime, &after.ftLastWriteTime),
              0);
    EXPECT_EQ(FolderNames(), std::vector<wstring>{L"T.dat"});
  }
}

TEST_F(TargetFileTest, MissingFileIsCreatedWithNowPlusThreeDays) {
  win_test::RecordedBoxes boxes;
  const TargetTime before = Now();
  const TargetTime target = ReadTargetFile(path_).target;
  const TargetTime after = Now();

  EXPECT_EQ(target.status, DateStatus::Valid);
  // The clock may have ticked over a second in between.
  const double earliest = AddDays(before, 3.0).date;
  const double latest = AddDays(after, 3.0).date;
  EXPECT_GE(target.date, earliest);
  EXPECT_LE(target.date, latest);
  EXPECT_TRUE(target.date == earliest || target.date == latest);

  EXPECT_EQ(Bytes(), TargetText(target));
  EXPECT_EQ(FolderNames(), std::vector<wstring>{L"T.dat"});
  EXPECT_TRUE(boxes.Take().empty()) << "nothing is shown";
}

// Another program holding T.dat at start-up: one that lets others read it
// never keeps the saved target from being read; one that does not, past
// the bound, leaves the default target standing in for it in memory, and
// the file keeps its bytes (it is not rewritten with the default). Nothing
// is reported either way.
TEST_F(TargetFileTest, ReadWhileAnotherProgramHoldsTheFile) {
  const string kSaved = "2031-5-17-9:41:7";
  for (const HoldKind& hold : kHolds) {
    SCOPED_TRACE(hold.name);
    Fresh();
    WriteBytes(kSaved);
    HeldFile holder(path_, hold.access, hold.share);
    ASSERT_TRUE(holder.held());
    const TargetTime before = Now();
    const TargetRead read = ReadTargetFile(path_);
    EXPECT_FALSE(read.error.has_value());
    if (SharesReading(hold)) {
      EXPECT_FALSE(read.unread);
      EXPECT_EQ(read.target.date, At(2031, 5, 17, 9, 41, 7).date);
    } else {
      EXPECT_TRUE(read.unread);
      EXPECT_GE(read.target.date, AddDays(before, 3.0).date);
      EXPECT_LE(read.target.date, AddDays(Now(), 3.0).date);
    }
    holder.LetGo();
    EXPECT_EQ(Bytes(), kSaved);
    EXPECT_EQ(FolderNames(), std::vector<wstring>{L"T.dat"});
  }
}

// A holder that shares nothing and lets go within the bound: the read
// waits it out and gets the saved target.
TEST_F(TargetFileTest, ReadWaitsOutAShortHold) {
  WriteBytes("2031-5-17-9:41:7");
  HeldFile holder(path_);
  ASSERT_TRUE(holder.held());
  // A virus scanner's look: it lets go a moment after the read began.
  holder.LetGoAfter(100);
  const TargetRead read = ReadTargetFile(path_);
  holder.Join();
  EXPECT_FALSE(read.unread);
  EXPECT_FALSE(read.error.has_value());
  EXPECT_EQ(read.target.date, At(2031, 5, 17, 9, 41, 7).date);
}

// While the target stands in for an unreadable T.dat, reading again takes
// the saved target once the file can be read; a target the user chose
// meanwhile stays; a T.dat that has gone ends the wait.
TEST_F(TargetFileTest, AStandInTakesTheSavedTargetOnceTheFileCanBeRead) {
  WriteBytes("2031-5-17-9:41:7");
  const TargetTime standIn = At(2027, 1, 7, 15, 19, 32);
  {
    SharedTarget target(standIn, /*standsIn=*/true);
    HeldFile holder(path_);
    EXPECT_TRUE(ReadTargetAgain(target, path_));
    EXPECT_EQ(target.Load().date, standIn.date);
    holder.LetGo();
    EXPECT_FALSE(ReadTargetAgain(target, path_));
    EXPECT_EQ(target.Load().date, At(2031, 5, 17, 9, 41, 7).date);
    EXPECT_FALSE(target.StandsIn());
  }
  {
    SharedTarget target(standIn, true);
    target.Store(At(2040, 1, 1, 0, 0, 0));
    EXPECT_FALSE(ReadTargetAgain(target, path_));
    EXPECT_EQ(target.Load().date, At(2040, 1, 1, 0, 0, 0).date);
  }
  {
    SharedTarget target(standIn, true);
    ASSERT_TRUE(DeleteFileW(path_.c_str()));
    EXPECT_FALSE(ReadTargetAgain(target, path_));
    EXPECT_EQ(target.Load().date, standIn.date);
    EXPECT_FALSE(target.StandsIn());
  }
  EXPECT_EQ(Bytes(), "<missing>");
}

// ---------------------------------------------------------------- writing

TEST_F(TargetFileTest, WritesExactlyTheTextAndNothingOfTheOldOne) {
  WriteTargetFile(path_, At(2024, 12, 31, 23, 59, 59));
  EXPECT_EQ(Bytes(), "2024-12-31-23:59:59");

  WriteTargetFile(path_, At(2025, 1, 1, 0, 0, 0));
  EXPECT_EQ(Bytes(), "2025-1-1-0:0:0");

  WriteTargetFile(path_, FromParts(2024, 2, 30, 0, 0, 0));
  EXPECT_EQ(Bytes(), "-1--1--1--1:-1:-1");
  EXPECT_EQ(FolderNames(), std::vector<wstring>{L"T.dat"});
}

// A write while another program holds T.dat. The write never opens
// T.dat's data: where the system replaces a file that is open (Windows 10
// version 1607 on), a holder that lets others delete it goes on reading
// the old bytes while the new file takes the name. A holder that does not,
// and any holder where the system cannot replace an open file, makes the
// write wait for the bound and then fail with a sharing violation that
// names the full path, T.dat keeping its old bytes and no temporary file
// left.
//
// Under Wine a rename over a file another program has open is refused,
// whatever it shares, as on Windows before 10 version 1607: there every
// holder makes the write fail (rename_over_an_open_file).
TEST_F(TargetFileTest, WriteWhileAnotherProgramHoldsTheFile) {
  const string kOld = "2024-1-4-12:34:56";
  for (const HoldKind& hold : kHolds) {
    SCOPED_TRACE(hold.name);
    Fresh();
    WriteBytes(kOld);
    HeldFile holder(path_, hold.access, hold.share);
    ASSERT_TRUE(holder.held());
    const bool sharesDeletion = (hold.share & FILE_SHARE_DELETE) != 0;
    const bool replaced = sharesDeletion && win_test::SystemReplacesOpenFiles();
    if (sharesDeletion && !replaced) win_test::kRenameOverAnOpenFile.Use();
    if (replaced) {
      WriteTargetFile(path_, At(2030, 6, 7, 8, 9, 10));
    } else {
      const FileError e = ExpectFileError(
          [&] { WriteTargetFile(path_, At(2030, 6, 7, 8, 9, 10)); });
      EXPECT_EQ(e.kind(), FileErrorKind::SharingViolation);
      EXPECT_EQ(e.path(), path_);
    }
    // The holder reads what it opened, whole.
    if (hold.access & GENERIC_READ) {
      EXPECT_EQ(holder.Read(), kOld);
    }
    holder.LetGo();
    EXPECT_EQ(Bytes(), replaced ? "2030-6-7-8:9:10" : kOld);
    EXPECT_EQ(FolderNames(), std::vector<wstring>{L"T.dat"});
  }
}

// A holder that shares nothing and lets go while the write waits it out:
// once the write's first attempt has met the hold and removed its
// temporary file again. The next attempt goes through, whole.
TEST_F(TargetFileTest, WriteWaitsOutAShortHold) {
  WriteBytes("2024-1-4-12:34:56");
  HeldFile holder(path_);
  ASSERT_TRUE(holder.held());
  holder.LetGoOnceChanged(folder_, L"T.dat.tmp", FILE_ACTION_REMOVED);
  WriteTargetFile(path_, At(2030, 6, 7, 8, 9, 10));
  EXPECT_TRUE(holder.Join()) << "the write met no hold";
  EXPECT_EQ(Bytes(), "2030-6-7-8:9:10");
  EXPECT_EQ(FolderNames(), std::vector<wstring>{L"T.dat"});
}

// Overlaps the system refuses as access denied rather than as a sharing
// violation: they are still overlaps, reported as one, and T.dat keeps its
// bytes. Neither is a folder where no file can be made, the one case that
// is written in place.
TEST_F(TargetFileTest, OverlapsRefusedAsAccessDeniedLeaveTheFileAlone) {
  const bool wine = win_test::UnderWine();
  struct Case {
    const char* name;
    // Opens what the other party holds; the handle is closed after the
    // write.
    HANDLE (*hold)(const wstring& path, const wstring& temp);
    // Wine opens a file pending deletion again as if it were not: the
    // write then goes through it as through any leftover, and T.dat takes
    // the new text whole. Windows refuses the opening (access denied).
    bool writtenUnderWine;
  };
  const Case cases[] = {
      // A write that has just failed: it marked its temporary file for
      // deletion and closed it, but another program (a virus scanner, an
      // indexer) still has it open, without taking its data, so it is
      // pending deletion, and every opening of it is refused as access
      // denied until that program lets it go.
      {"the temporary file of a failed write is pending deletion",
       [](const wstring&, const wstring& temp) {
         const HANDLE looker =
             CreateFileW(temp.c_str(), FILE_READ_ATTRIBUTES,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
         const HANDLE write =
             CreateFileW(temp.c_str(), GENERIC_WRITE | DELETE, 0, nullptr,
                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
         FILE_DISPOSITION_INFO disposition = {};
         disposition.DeleteFile = TRUE;
         const bool pending =
             looker != INVALID_HANDLE_VALUE && write != INVALID_HANDLE_VALUE &&
             SetFileInformationByHandle(write, FileDispositionInfo,
                                        &disposition, sizeof disposition);
         if (write != INVALID_HANDLE_VALUE) CloseHandle(write);
         if (pending) return looker;
         if (looker != INVALID_HANDLE_VALUE) CloseHandle(looker);
         return INVALID_HANDLE_VALUE;
       },
       true},
      // Another program looks at T.dat's attributes: that opening shares
      // nothing and takes no data, so it lets T.dat be opened for writing
      // but refuses the rename over it.
      {"another program has T.dat open for its attributes",
       [](const wstring& path, const wstring&) {
         return CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, 0, nullptr,
                            OPEN_EXISTING, 0, nullptr);
       },
       false},
  };
  const string kOld = "2024-1-4-12:34:56";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fresh();
    WriteBytes(kOld);
    const HANDLE other = c.hold(path_, TempPath());
    ASSERT_NE(other, INVALID_HANDLE_VALUE);
    if (wine && c.writtenUnderWine) {
      win_test::kPendingDeletionReopened.Use();
      WriteTargetFile(path_, At(2030, 6, 7, 8, 9, 10));
      CloseHandle(other);
      EXPECT_EQ(Bytes(), "2030-6-7-8:9:10");
    } else {
      const FileError e = ExpectFileError(
          [&] { WriteTargetFile(path_, At(2030, 6, 7, 8, 9, 10)); });
      CloseHandle(other);
      EXPECT_EQ(e.kind(), FileErrorKind::SharingViolation);
      EXPECT_EQ(e.path(), path_);
      EXPECT_EQ(Bytes(), kOld);
    }
    EXPECT_EQ(FolderNames(), std::vector<wstring>{L"T.dat"});
  }
}

TEST_F(TargetFileTest, ReadOnlyFileReadsButWriteFailsAsAccessDenied) {
  WriteBytes("2024-1-4-12:34:56");
  ASSERT_TRUE(SetFileAttributesW(path_.c_str(), FILE_ATTRIBUTE_READONLY));

  EXPECT_EQ(ReadTargetFile(path_).target.date, At(2024, 1, 4, 12, 34, 56).date);

  const FileError e = ExpectFileError(
      [&] { WriteTargetFile(path_, At(2030, 6, 7, 8, 9, 10)); });
  EXPECT_EQ(e.kind(), FileErrorKind::AccessDenied);
  EXPECT_EQ(e.path(), path_);
  EXPECT_EQ(Bytes(), "2024-1-4-12:34:56");
  EXPECT_EQ(FolderNames(), std::vector<wstring>{L"T.dat"});
}

// Writes under the conditions a user's folder can be in. Where the
// temporary file can be made, T.dat ends with the new text or keeps its old
// one whole; where it cannot, a writable T.dat is written in place.
TEST_F(TargetFileTest, WriteUnderRealConditions) {
  // What already has the temporary file's name. A write under way holds
  // its temporary file without sharing; one about to rename it has given
  // it T.dat's attributes (hidden, say), and one killed earlier may have
  // left it read-only before another write took it up.
  enum class Temp { None, Leftover, Held, HeldHidden, HeldReadOnly, Folder };
  struct Case {
    const char* name;
    bool tdatThere;  // T.dat holds "2024-12-31-23:59:59" first
    bool tdatReadOnly;
    bool folderReadOnly;  // no new file can be made in the folder
    Temp temp;            // what already has the temporary file's name
    bool succeeds;
    FileErrorKind kind;  // when it fails
  };
  const Case cases[] = {
      {"writable T.dat in a read-only folder is written in place",
       true,
       false,
       true,
       Temp::None,
       true,
       {}},
      {"no T.dat in a read-only folder", false, false, true, Temp::None, false,
       FileErrorKind::AccessDenied},
      {"read-only T.dat in a read-only folder", true, true, true, Temp::None,
       false, FileErrorKind::AccessDenied},
      {"a leftover temporary file is overwritten",
       true,
       false,
       false,
       Temp::Leftover,
       true,
       {}},
      {"a leftover temporary file, no T.dat",
       false,
       false,
       false,
       Temp::Leftover,
       true,
       {}},
      {"a leftover temporary file in a read-only folder",
       true,
       false,
       true,
       Temp::Leftover,
       true,
       {}},
      {"the temporary name taken by a folder: T.dat written in place",
       true,
       false,
       false,
       Temp::Folder,
       true,
       {}},
      // An overlap on the temporary file is reported as one on T.dat, and
      // T.dat is left alone. Where the overwrite of a held hidden or
      // read-only file is refused as access denied rather than as in use,
      // the write goes on to clear the attributes and finds the file held
      // there: Wine does so for the read-only one (and reports the hidden
      // one in use at once); on Windows the order of those checks is the
      // file system's.
      {"an overlapping write holds the temporary file", true, false, false,
       Temp::Held, false, FileErrorKind::SharingViolation},
      {"an overlapping write holds the temporary file, no T.dat", false, false,
       false, Temp::Held, false, FileErrorKind::SharingViolation},
      {"an overlapping write holds the temporary file, hidden", true, false,
       false, Temp::HeldHidden, false, FileErrorKind::SharingViolation},
      {"an overlapping write holds the temporary file, read-only", true, false,
       false, Temp::HeldReadOnly, false, FileErrorKind::SharingViolation},
      {"an overlapping write holds the temporary file, read-only, no T.dat",
       false, false, false, Temp::HeldReadOnly, false,
       FileErrorKind::SharingViolation},
  };
  const string kOld = "2024-12-31-23:59:59";
  const string kLeftover = "left behind by a write that never ended";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fresh();
    if (c.tdatThere) WriteBytes(kOld);
    if (c.tdatReadOnly) {
      ASSERT_TRUE(SetFileAttributesW(path_.c_str(), FILE_ATTRIBUTE_READONLY));
    }
    const bool held = c.temp == Temp::Held || c.temp == Temp::HeldHidden ||
                      c.temp == Temp::HeldReadOnly;
    if (c.temp == Temp::Leftover || held) {
      HeldFile leftover(TempPath(), GENERIC_READ | GENERIC_WRITE, 0,
                        CREATE_NEW);
      DWORD written = 0;
      WriteFile(leftover.get(), kLeftover.data(),
                static_cast<DWORD>(kLeftover.size()), &written, nullptr);
    }
    const DWORD heldAttributes =
        c.temp == Temp::HeldHidden     ? FILE_ATTRIBUTE_HIDDEN
        : c.temp == Temp::HeldReadOnly ? FILE_ATTRIBUTE_READONLY
                                       : FILE_ATTRIBUTE_NORMAL;
    if (held) {
      ASSERT_TRUE(SetFileAttributesW(TempPath().c_str(), heldAttributes));
    }
    if (c.temp == Temp::Folder) {
      ASSERT_TRUE(CreateDirectoryW(TempPath().c_str(), nullptr));
    }
    if (c.folderReadOnly) {
      ASSERT_TRUE(SetFolderWritable(folder_, false));
    }
    std::unique_ptr<HeldFile> otherWrite;
    if (held) {
      otherWrite = std::make_unique<HeldFile>(TempPath());
      ASSERT_TRUE(otherWrite->held());
    }

    bool succeeded = true;
    FileErrorKind kind = FileErrorKind::Generic;
    try {
      WriteTargetFile(path_, At(2025, 1, 1, 0, 0, 0));
    } catch (const FileError& e) {
      succeeded = false;
      kind = e.kind();
      EXPECT_EQ(e.path(), path_);
    }
    otherWrite.reset();

    EXPECT_EQ(succeeded, c.succeeds);
    if (held) {
      // The other write's file is as that write left it.
      EXPECT_EQ(win_test::ReadBytes(TempPath()), kLeftover);
      constexpr DWORD kRefusing = FILE_ATTRIBUTE_HIDDEN |
                                  FILE_ATTRIBUTE_SYSTEM |
                                  FILE_ATTRIBUTE_READONLY;
      EXPECT_EQ(GetFileAttributesW(TempPath().c_str()) & kRefusing,
                heldAttributes & kRefusing);
    }
    if (c.succeeds) {
      EXPECT_EQ(Bytes(), "2025-1-1-0:0:0");
    } else {
      EXPECT_EQ(kind, c.kind);
      EXPECT_EQ(Bytes(), c.tdatThere ? kOld : "<missing>");
    }
    // Nothing piles up: at most the one temporary name, and only where it
    // was before and the folder could not take the new T.dat.
    std::vector<wstring> expected;
    if (c.tdatThere || c.succeeds) expected.push_back(L"T.dat");
    if (c.temp != Temp::None &&
        (c.folderReadOnly || c.temp == Temp::Folder || held)) {
      expected.push_back(L"T.dat.tmp");
    }
    EXPECT_EQ(FolderNames(), expected);
  }
}

// Replacing T.dat keeps what belongs to T.dat itself: a hidden T.dat stays
// hidden, whether it is replaced or, in a read-only folder, written in
// place.
TEST_F(TargetFileTest, WriteKeepsTheFileHidden) {
  for (const bool folderReadOnly : {false, true}) {
    SCOPED_TRACE(folderReadOnly ? "read-only folder" : "writable folder");
    Fresh();
    WriteBytes("2024-12-31-23:59:59");
    ASSERT_TRUE(SetFileAttributesW(path_.c_str(), FILE_ATTRIBUTE_HIDDEN));
    ASSERT_TRUE(GetFileAttributesW(path_.c_str()) & FILE_ATTRIBUTE_HIDDEN)
        << "the file system keeps no attributes";
    if (folderReadOnly) {
      ASSERT_TRUE(SetFolderWritable(folder_, false));
    }

    WriteTargetFile(path_, At(2025, 1, 1, 0, 0, 0));

    EXPECT_EQ(Bytes(), "2025-1-1-0:0:0");
    EXPECT_TRUE(GetFileAttributesW(path_.c_str()) & FILE_ATTRIBUTE_HIDDEN);
  }
}

// A write killed after it gave the temporary file a hidden T.dat's
// attributes leaves a hidden (or system, or read-only) T.dat.tmp, which a
// plain overwrite refuses as access denied. The next write clears those
// attributes, still replaces T.dat whole, keeps it hidden and leaves no
// temporary file.
//
// Under Wine: Wine overwrites a hidden or system file with plain
// attributes, which Windows refuses, so there only the read-only leftover
// reaches the clearing of the attributes. That clearing takes one path
// everywhere, the one Windows takes for all three (the file held for
// deletion without sharing, its attributes set by name), so the read-only
// case runs it under Wine. Wine keeps no hidden attribute on a read-only
// file, so that pair is not in the table.
TEST_F(TargetFileTest, ALeftoverWithTheOldFilesAttributesIsReplaced) {
  if (win_test::UnderWine()) win_test::kHiddenOverwritten.Use();
  struct Case {
    const char* name;
    DWORD leftover;  // the leftover's attributes
  };
  const Case cases[] = {
      {"hidden", FILE_ATTRIBUTE_HIDDEN},
      {"system", FILE_ATTRIBUTE_SYSTEM},
      {"read-only", FILE_ATTRIBUTE_READONLY},
      {"hidden and system", FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fresh();
    WriteBytes("2024-12-31-23:59:59");
    ASSERT_TRUE(SetFileAttributesW(path_.c_str(), FILE_ATTRIBUTE_HIDDEN));
    {
      HeldFile leftover(TempPath(), GENERIC_READ | GENERIC_WRITE, 0,
                        CREATE_NEW);
      DWORD written = 0;
      WriteFile(leftover.get(), "2030-1-1-0:0:0", 14, &written, nullptr);
    }
    ASSERT_TRUE(SetFileAttributesW(TempPath().c_str(), c.leftover));
    ASSERT_EQ(GetFileAttributesW(TempPath().c_str()) & c.leftover, c.leftover)
        << "the file system keeps no such attribute";

    for (const TargetTime& t :
         {At(2025, 1, 1, 0, 0, 0), At(2026, 2, 2, 2, 2, 2)}) {
      WriteTargetFile(path_, t);
      EXPECT_EQ(Bytes(), TargetText(t));
      EXPECT_TRUE(GetFileAttributesW(path_.c_str()) & FILE_ATTRIBUTE_HIDDEN);
      EXPECT_EQ(FolderNames(), std::vector<wstring>{L"T.dat"});
    }
  }
}

// The new T.dat keeps the old one's access control list: here one that
// grants SYSTEM, the test's own user and everyone full access (a new file
// grants everyone reading only) and is protected from the folder's. It runs
// wherever that list, set on T.dat, reads back other than the list a new
// file gets.
//
// Under Wine a file keeps no list of its own: Wine turns the list it is
// given into the file's Unix mode (only the bits of the entries it can map
// change) and makes the list it shows up from that mode: SYSTEM, the owner
// and everyone, each with what the mode grants. So there the case sees the
// list come over as far as the mode carries it: everyone's full access.
// The protected flag, inheritance and entries for other users and groups
// are not kept by Wine and cannot be seen there; on Windows the list comes
// over whole, protected flag included.
TEST_F(TargetFileTest, WriteKeepsTheAccessControlList) {
  if (win_test::UnderWine()) win_test::kAccessListAsMode.Use();
  WriteBytes("2024-12-31-23:59:59");
  SECURITY_DESCRIPTOR_CONTROL fresh = 0;
  const std::vector<BYTE> newFileList = win_test::AccessListOf(path_, &fresh);
  ASSERT_FALSE(newFileList.empty());

  ASSERT_TRUE(win_test::GiveFullAccessList(path_));
  SECURITY_DESCRIPTOR_CONTROL before = 0;
  const std::vector<BYTE> old = win_test::AccessListOf(path_, &before);
  ASSERT_FALSE(old.empty());
  ASSERT_TRUE(old != newFileList || (before & SE_DACL_PROTECTED) != 0)
      << "the file system keeps no access control list";

  WriteTargetFile(path_, At(2025, 1, 1, 0, 0, 0));

  EXPECT_EQ(Bytes(), "2025-1-1-0:0:0");
  SECURITY_DESCRIPTOR_CONTROL after = 0;
  EXPECT_EQ(win_test::AccessListOf(path_, &after), old);
  EXPECT_EQ(after & SE_DACL_PROTECTED, before & SE_DACL_PROTECTED);
}

// Four threads write at once, as four confirmed settings dialogs could,
// while a fifth keeps reading the file: every write either goes through or
// fails with a sharing violation, and the file only ever holds one whole
// text. Run once with T.dat there from the start and once without it.
TEST_F(TargetFileTest, OverlappingWritesNeverMixTheirBytes) {
  static const char* const kTexts[] = {"2024-12-31-23:59:59", "2025-1-1-0:0:0",
                                       "100-1-1-0:0:0", "9999-12-31-23:59:59"};
  for (const bool existed : {true, false}) {
    SCOPED_TRACE(existed ? "T.dat there" : "no T.dat at first");
    Fresh();
    if (existed) WriteBytes(kTexts[0]);
    struct Shared {
      TargetFileTest* test;
      std::atomic<int> writersLeft{4};
      std::atomic<int> succeeded{0};
      std::atomic<int> conflicts{0};
      std::atomic<int> otherErrors{0};
      std::atomic<int> mixed{0};
      std::atomic<int> index{0};
      std::atomic<DWORD> lastOther{0};
      HANDLE writeEnded = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    } shared;
    shared.test = this;
    ASSERT_NE(shared.writeEnded, nullptr);

    auto writer = [](void* p) -> DWORD {
      Shared& s = *static_cast<Shared*>(p);
      const int i = s.index++;
      const TargetTime t = i == 0   ? At(2024, 12, 31, 23, 59, 59)
                           : i == 1 ? At(2025, 1, 1, 0, 0, 0)
                           : i == 2 ? At(100, 1, 1, 0, 0, 0)
                                    : At(9999, 12, 31, 23, 59, 59);
      for (int n = 0; n < 150; ++n) {
        try {
          WriteTargetFile(s.test->path_, t);
          ++s.succeeded;
        } catch (const FileError& e) {
          if (e.kind() == FileErrorKind::SharingViolation) {
            ++s.conflicts;
          } else {
            ++s.otherErrors;
            s.lastOther = e.osError();
          }
        }
        SetEvent(s.writeEnded);
      }
      --s.writersLeft;
      SetEvent(s.writeEnded);
      return 0;
    };
    // Reads the file each time a write has ended, while the other writes
    // go on: what a write left must be one whole text.
    auto reader = [](void* p) -> DWORD {
      Shared& s = *static_cast<Shared*>(p);
      while (s.writersLeft > 0) {
        WaitForSingleObject(s.writeEnded, INFINITE);
        const string bytes = s.test->Bytes();
        // In use, being replaced, or not there yet.
        if (bytes == "<unreadable>" || bytes == "<missing>") continue;
        bool whole = false;
        for (const char* text : kTexts) whole = whole || bytes == text;
        if (!whole) ++s.mixed;
      }
      return 0;
    };
    ThreadJob writeJob{writer, &shared};
    ThreadJob readJob{reader, &shared};
    std::vector<HANDLE> threads;
    for (int i = 0; i < 4; ++i) {
      threads.push_back(
          CreateThread(nullptr, 0, &RunThreadJob, &writeJob, 0, nullptr));
    }
    threads.push_back(
        CreateThread(nullptr, 0, &RunThreadJob, &readJob, 0, nullptr));
    for (HANDLE h : threads) {
      WaitForSingleObject(h, INFINITE);
      CloseHandle(h);
    }
    CloseHandle(shared.writeEnded);
    EXPECT_EQ(shared.mixed.load(), 0);
    EXPECT_EQ(shared.otherErrors.load(), 0)
        << "last os error " << shared.lastOther;
    EXPECT_GT(shared.succeeded.load(), 0);
    EXPECT_EQ(shared.succeeded + shared.conflicts, 600);
    bool whole = false;
    for (const char* text : kTexts) whole = whole || Bytes() == text;
    EXPECT_TRUE(whole) << Bytes();
    // Every write, refused or not, takes its temporary file with it.
    EXPECT_EQ(FolderNames(), std::vector<wstring>{L"T.dat"});
  }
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
    win_test::RecordedBoxes boxes;
    const TargetTime before = Now();
    const TargetRead read = ReadTargetFile(path);
    error = read.error;
    const TargetTime target = read.target;
    EXPECT_EQ(target.status, DateStatus::Valid);
    EXPECT_GE(target.date, AddDays(before, 3.0).date);
    EXPECT_TRUE(boxes.Take().empty()) << "reading shows nothing itself";
  }
  ASSERT_TRUE(error.has_value());
  std::vector<win_test::Box> boxes;
  {
    win_test::RecordedBoxes recorded;
    ShowSaveFailed(nullptr);
    ShowFileError(nullptr, *error);
    boxes = recorded.Take();
  }
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(win_test::TextsOwnedBy(boxes, nullptr),
            (std::vector<wstring>{
                SaveFailedText(),
                FileErrorText(FileError(FileErrorKind::BadPath, path))}));
  EXPECT_NE(boxes[1].text.find(path), wstring::npos);
}

// A folder that cannot be written and no T.dat: every start reports the
// failure and runs with now plus three days, computed afresh each time.
TEST_F(TargetFileTest, UnwritableFolderGivesAFreshTargetAtEveryStart) {
  ASSERT_TRUE(SetFolderWritable(folder_, false));
  std::vector<double> targets;
  for (int start = 0; start < 2; ++start) {
    if (start > 0) {
      // Wait for the clock to reach the next second: the target is whole
      // seconds, so only then can the next start's differ. The clock is
      // looked at until it has moved on.
      const double last = Now().date;
      while (Now().date == last) Sleep(10);
    }
    const TargetTime before = Now();
    const TargetRead read = ReadTargetFile(path_);
    const std::optional<FileError>& error = read.error;
    const TargetTime target = read.target;
    EXPECT_EQ(target.status, DateStatus::Valid);
    EXPECT_GE(target.date, AddDays(before, 3.0).date);
    targets.push_back(target.date);
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->kind(), FileErrorKind::AccessDenied);
  }
  EXPECT_GT(targets[1], targets[0]);
  EXPECT_TRUE(FolderNames().empty());
}

}  // namespace
