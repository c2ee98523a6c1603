// The main of every test program of unit/ and win/: gtest's own, with no
// hole. The requirements of the suites that have a case to run are checked
// first (tests/win/requirements.h): an unmet one fails the program, by
// name, before any case runs. A skipped or disabled case fails the program
// too, instead of passing: a case that cannot run on a machine is a
// requirement of its suite. So does a run of no case at all (a filter that
// matches none, a suite renamed under a filter). Under Wine the program
// ends with the Wine deviations it used (tests/win/wine_deviations.h), and
// a deviation used where its entry does not say fails the case that used
// it.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "tests/win/requirements.h"
#ifdef _WIN32
#include "tests/win/wine_deviations.h"
#endif

namespace win_test {

namespace {

std::multimap<std::string, const Requirement*>& Declared() {
  static std::multimap<std::string, const Requirement*> declared;
  return declared;
}

// Checks the requirements once the filter has chosen the cases, before
// the first of them: a fatal failure here runs none.
class RequirementCheck : public testing::Environment {
 public:
  void SetUp() override {
    const testing::UnitTest& all = *testing::UnitTest::GetInstance();
    for (int i = 0; i < all.total_test_suite_count(); ++i) {
      const testing::TestSuite& suite = *all.GetTestSuite(i);
      if (suite.test_to_run_count() == 0) continue;
      for (const Requirement* r : RequirementsOf(suite.name())) {
        if (!r->met()) {
          GTEST_FAIL() << "requirement " << r->name << " of " << suite.name()
                       << " is not met here: " << r->what;
        }
      }
    }
  }
};

}  // namespace

Requires::Requires(const char* suite,
                   std::initializer_list<const Requirement*> needs) {
  for (const Requirement* need : needs) Declared().emplace(suite, need);
}

std::vector<const Requirement*> RequirementsOf(const std::string& suite) {
  std::vector<const Requirement*> found;
  const auto [first, last] = Declared().equal_range(suite);
  for (auto it = first; it != last; ++it) found.push_back(it->second);
  return found;
}

}  // namespace win_test

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  testing::AddGlobalTestEnvironment(new win_test::RequirementCheck);
#ifdef _WIN32
  win_test::OnMisusedDeviation(
      [](const std::string& message) { ADD_FAILURE() << message; });
#endif
  const int failed = RUN_ALL_TESTS();
  const testing::UnitTest& all = *testing::UnitTest::GetInstance();
#ifdef _WIN32
  std::printf("Wine deviations used: %s", win_test::DeviationsUsed().c_str());
  win_test::RecordDeviationsUsed();
#endif
  if (failed != 0) return failed;
  if (all.test_to_run_count() == 0) {
    std::printf(
        "FAILED: no test case ran (%d in the program, none chosen by "
        "--gtest_filter=%s): a run of nothing proves nothing\n",
        all.total_test_count(), testing::GTEST_FLAG(filter).c_str());
    return 1;
  }
  if (all.skipped_test_count() > 0 ||
      all.reportable_disabled_test_count() > 0) {
    std::printf(
        "FAILED: %d skipped and %d disabled test(s); nothing here is "
        "skipped: a case that cannot run on this machine is a requirement "
        "of its suite (tests/win/requirements.h)\n",
        all.skipped_test_count(), all.reportable_disabled_test_count());
    return 1;
  }
  return 0;
}
