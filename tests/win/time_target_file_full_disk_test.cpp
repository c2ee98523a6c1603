// T.dat written on a full disk. The test program runs with every file it
// writes limited to a few bytes (tests/win/CMakeLists.txt runs it under
// file_size_limit.sh), so a write past the limit comes out short, as on a
// disk that fills up in the middle of the write. Wine hands that short
// write on as written; on Windows a full volume would be needed, and the
// case is skipped where no limit is in force.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/win/win_test_support.h"
#include "time/target_file.h"
#include "time/target_text.h"
#include "win/file_error.h"

namespace {

using win::FileError;
using win::FileErrorKind;
using win_test::ReadBytes;
using win_test::TempFolder;

// How many bytes a new file takes before the limit cuts a write short; 0
// when a write of `probe` bytes goes through whole.
size_t FileSizeLimit(const TempFolder& folder, size_t probe) {
  const std::wstring path = folder / L"probe";
  const HANDLE file =
      CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                  FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 0;
  const std::string bytes(probe, 'x');
  DWORD written = 0;
  WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written,
            nullptr);
  CloseHandle(file);
  DeleteFileW(path.c_str());
  return written < probe ? written : 0;
}

// The write fails once the temporary file is open: T.dat keeps its old
// bytes (or stays missing), the error is a full disk on T.dat, and no
// temporary file is left.
TEST(TargetFileOnAFullDisk, AShortWriteKeepsTheOldBytesAndLeavesNothing) {
  const std::string kOld = "100-1-1-0:0:0";                     // 13 bytes
  const TargetTime kNew = FromParts(2024, 12, 31, 23, 59, 59);  // 19 bytes
  {
    const TempFolder probe;
    const size_t limit = FileSizeLimit(probe, 64);
    if (limit == 0) GTEST_SKIP() << "no file-size limit in force";
    ASSERT_GE(limit, kOld.size());
    ASSERT_LT(limit, TargetText(kNew).size());
  }
  for (const bool existed : {true, false}) {
    SCOPED_TRACE(existed ? "T.dat there" : "no T.dat");
    const TempFolder folder;
    const std::wstring path = folder / L"T.dat";
    if (existed) win_test::WriteBytes(path, kOld);

    bool failed = false;
    try {
      WriteTargetFile(path, kNew);
    } catch (const FileError& e) {
      failed = true;
      EXPECT_EQ(e.kind(), FileErrorKind::DiskFull);
      EXPECT_EQ(e.path(), path);
    }
    EXPECT_TRUE(failed);
    EXPECT_EQ(ReadBytes(path), existed ? kOld : "<missing>");
    EXPECT_EQ(folder.Names(), existed ? std::vector<std::wstring>{L"T.dat"}
                                      : std::vector<std::wstring>{});
  }
}

}  // namespace
