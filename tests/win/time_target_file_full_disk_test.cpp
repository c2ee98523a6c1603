// T.dat written on a full disk. The test program runs with every file it
// writes limited to a few bytes (horix_test's FILE_SIZE_LIMIT in
// tests/win/CMakeLists.txt, through scripts/wine.sh), so a write past the
// limit comes out short, as on a disk that fills up in the middle of the
// write. Wine hands that short write on as written; on Windows a full
// volume would be needed. The limit is the requirement file_size_limit.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/win/requirements.h"
#include "tests/win/win_test_support.h"
#include "time/target_file.h"
#include "time/target_text.h"
#include "win/file_error.h"

namespace {

using win::FileError;
using win::FileErrorKind;
using win_test::ReadBytes;
using win_test::TempFolder;

const win_test::Requires kNeeds("TargetFileOnAFullDisk",
                                {&win_test::kFileSizeLimit});

// The write fails once the temporary file is open: T.dat keeps its old
// bytes (or stays missing), the error is a full disk on T.dat, and no
// temporary file is left.
TEST(TargetFileOnAFullDisk, AShortWriteKeepsTheOldBytesAndLeavesNothing) {
  const std::string kOld = "100-1-1-0:0:0";                     // 13 bytes
  const TargetTime kNew = FromParts(2024, 12, 31, 23, 59, 59);  // 19 bytes
  {
    const TempFolder probe;
    const size_t limit = win_test::FileSizeLimit(probe);
    ASSERT_GT(limit, 0u) << "no file-size limit in force";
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
