// The programs raise their soft limit on open descriptors to the hard one
// and remember the soft limit they found for the programs they start.
#include "descriptor_limit.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include "support/child_process.h"

namespace talve::test {
namespace {

TEST(DescriptorLimitTest, TheSoftLimitIsRaisedToTheHardOneAndTheOldOneKept) {
  EXPECT_TRUE(PassesInChild(
      [] {
        rlimit old{};
        ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &old), 0);
        ASSERT_GE(old.rlim_max, 128u);
        const rlimit low{64, old.rlim_max};
        ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
        RaiseDescriptorLimit();
        rlimit now{};
        ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &now), 0);
        EXPECT_EQ(now.rlim_cur, old.rlim_max);
        EXPECT_EQ(InheritedDescriptorLimit(), 64u);
        EXPECT_EQ(DescriptorLimit(100), 100);
      },
      ChildUser::Same));
}

}  // namespace
}  // namespace talve::test
