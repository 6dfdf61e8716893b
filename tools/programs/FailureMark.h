#pragma once

#include <gtest/gtest.h>

namespace programstest {

/// The failures that gtest records from the mark's making on, where it
/// records them: in the running test or, outside any test (the steps of a
/// benchmark), in the process's own result, which keeps them to the end,
/// so that there `Test::HasFatalFailure` stays true for every later case.
/// Made and asked on one thread, within one test or outside all.
class FailureMark {
public:
  FailureMark() : mFrom(Results().total_part_count()) {}
  bool failed() const { return anySince(&testing::TestPartResult::failed); }
  bool fatallyFailed() const { return anySince(&testing::TestPartResult::fatally_failed); }

private:
  static const testing::TestResult& Results() {
    const testing::UnitTest& unit = *testing::UnitTest::GetInstance();
    if (const testing::TestInfo* test = unit.current_test_info()) return *test->result();
    if (const testing::TestSuite* suite = unit.current_test_suite()) return suite->ad_hoc_test_result();
    return unit.ad_hoc_test_result();
  }
  bool anySince(bool (testing::TestPartResult::*kind)() const) const {
    const testing::TestResult& results = Results();
    for (int i = mFrom; i < results.total_part_count(); ++i)
      if ((results.GetTestPartResult(i).*kind)()) return true;
    return false;
  }

  int mFrom;
};

} // namespace programstest
