// Inputs that the fuzzer found breaking a run, kept under regress/ and fed
// through the same checks as the fuzz target.
#include <gtest/gtest.h>

#include "run_check.h"
#include "test_support.h"

using namespace kelvara;

namespace {

TEST(Regression, FoundInputsKeepTheInvariants) {
  struct Row {
    const char *file;
    const char *fault;
  } rows[] = {
      {"nested-scan-jumps-back.mrc",
       "a nested scan on a one-line header went back to the header's re-scan mark, before its own "
       "start, and the outer scan came back to the same call again and again: it never ended"},
  };
  std::string dir = make_temp_dir();
  for (const Row &r : rows) {
    SCOPED_TRACE(r.file);
    std::string bytes = read_file(std::string(KELVARA_REGRESS_DIR) + "/" + r.file);
    ASSERT_FALSE(bytes.empty()) << "missing input";
    EXPECT_EQ(check_run(bytes.data(), bytes.size(), (dir + "/debug.txt").c_str()), "") << r.fault;
  }
}

}  // namespace
