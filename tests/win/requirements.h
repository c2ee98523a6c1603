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
