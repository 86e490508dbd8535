/*
 * Checks the rule that decides whether a symbolic link may be followed, given only the owner of
 * the link and the owner of its target. The answer also depends on who follows, so the table is
 * judged while the process acts as the unprivileged user.
 */
#include "checked_links.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "support/unprivileged.h"

namespace talve {
namespace {

using test::kUnprivilegedUser;
using test::ScopedUnprivileged;

constexpr uid_t kOther = 4242;  // neither root nor the user who follows

// Whose links the user 65534 may follow, to whose files.
TEST(CheckedLinksTest, MayFollowLinkOfItsOwnTheTargetsOwnerOrRoot) {
  // Any other user cannot switch to 65534, and the table holds only for that follower.
  if (geteuid() != 0 && geteuid() != kUnprivilegedUser) {
    GTEST_SKIP() << "needs root, or to run as user 65534";
  }
  const struct {
    const char* label;
    uid_t linkOwner, targetOwner;
    bool follows;
  } cases[] = {
      {"own link to root's file", kUnprivilegedUser, 0, true},
      {"another user's link to that user's file", kOther, kOther, true},
      {"another user's link to the follower's file", kOther, kUnprivilegedUser, false},
      {"another user's link to root's file", kOther, 0, false},
      {"root's link to the follower's file", 0, kUnprivilegedUser, true},
      {"root's link to another user's file", 0, kOther, true},
  };
  ScopedUnprivileged nobody;
  for (const auto& c : cases) {
    EXPECT_EQ(MayFollowLink(c.linkOwner, c.targetOwner), c.follows) << c.label;
  }
}

}  // namespace
}  // namespace talve
