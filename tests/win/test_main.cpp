// The main of every test program of unit/ and win/: gtest's own, with no
// hole. The requirements of the suites that have a case to run are checked
// first (tests/win/requirements.h): an unmet one fails the program, by
// name, before any case runs. A skipped or disabled case fails the program
// too, instead of passing: a case that cannot run on a machine is a
// requirement of its suite.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "tests/win/requirements.h"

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
  const int failed = RUN_ALL_TESTS();
  const testing::UnitTest& all = *testing::UnitTest::GetInstance();
  if (failed == 0 && (all.skipped_test_count() > 0 ||
                      all.reportable_disabled_test_count() > 0)) {
    std::printf(
        "FAILED: %d skipped and %d disabled test(s); nothing here is "
        "skipped: a case that cannot run on this machine is a requirement "
        "of its suite (tests/win/requirements.h)\n",
        all.skipped_test_count(), all.reportable_disabled_test_count());
    return 1;
  }
  return failed;
}
