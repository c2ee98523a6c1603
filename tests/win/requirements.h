// What a test needs of the machine that a machine may lack, each by name.
// A test source declares what the cases of one test suite need, at
// namespace scope:
//   const win_test::Requires kNeeds("TargetFileTest",
//   {&win_test::kAccessLists});
// and the main of every test program (tests/win/test_main.cpp) checks the
// requirements of every suite with a case to run before the first case
// runs: where one is unmet the program fails with its name and runs no
// case. No case is skipped instead.
#pragma once

#include <initializer_list>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>

#include "tests/win/test_files.h"
#endif

namespace win_test {

struct Requirement {
  const char* name;
  const char* what;  // what the machine must have, and who gives it
  bool (*met)();
};

class Requires {
 public:
  Requires(const char* suite, std::initializer_list<const Requirement*> needs);
};

// The requirements declared for `suite`.
std::vector<const Requirement*> RequirementsOf(const std::string& suite);

#ifdef _WIN32
// What the requirements look at, for the cases that need it too.
// How many bytes a new file in `folder` takes before a limit cuts a write
// short; 0 when a write of `probe` bytes goes through whole.
size_t FileSizeLimit(const TempFolder& folder, size_t probe = 64);
// A folder that exists and can be read but in which no file can be created,
// whoever runs the test: /sys, seen through Wine's Z: drive (opening a
// missing file there says "not found", creating one is refused). It ends
// with a backslash; empty where there is none.
std::wstring UnwritableFolder();
// The access control list of `path` as bytes, with its descriptor's
// control flags; empty when it cannot be read.
std::vector<BYTE> AccessListOf(const std::wstring& path,
                               SECURITY_DESCRIPTOR_CONTROL* control);
// Gives `path` an access control list of its own, protected from its
// folder's: full access for SYSTEM, this user and everyone (a new file
// grants everyone reading only). False when it cannot be set.
bool GiveFullAccessList(const std::wstring& path);
// Whether a rename replaces a file that another program has open, sharing
// its deletion (FileRenameInfoEx with POSIX semantics): so on Windows 10
// from version 1607; not under Wine, which refuses a rename over a file
// open elsewhere whatever it shares, as Windows did before
// (rename_over_an_open_file).
bool SystemReplacesOpenFiles();

// The files this program writes are limited in size, as on a full disk
// (horix_test's FILE_SIZE_LIMIT, through scripts/wine.sh).
extern const Requirement kFileSizeLimit;
// The temporary folder keeps access control lists set on its files.
extern const Requirement kAccessLists;
// A folder that exists and can be read but takes no new file (Z:\sys).
extern const Requirement kUnwritableFolder;
// comdlg32.dll, the choosers' library, cannot be loaded (Wine with the DLL
// disabled, as horix_test's APART runs those cases).
extern const Requirement kNoChoosers;
#endif

}  // namespace win_test
