// The process's first key (with the host's digest for its node) and its
// first name-based keys allocate nothing, counted at malloc itself, so that
// what a library below this one allocates counts too.

#include <gtest/gtest.h>


#include <Quarn/Identities.h>

#include <string>

#include "testing/MallocCounter.h"
#include "testing/TempDir.h"

namespace {

using Quarn::Identity;

// More than a block of the hash, made before the count starts.
const std::string kLongName(1000, 'b');

TEST(FirstKeysMalloc, TheFirstKeyAndTheFirstNamesAllocateNothing) {
  // An empty working directory: no "nodeid", so the node is the digest of
  // the host snapshot, and no "state".
  const quarn_test::TempDir dir("quarn-malloc-test");
  ASSERT_TRUE(dir.made());
  const quarn_test::InDirectory in(dir.path());
  ASSERT_TRUE(in.entered());
  const struct {
    const char* what;
    Identity (*make)();
  } cases[] = {
      {"the first key", [] { return Identity(); }},
      {"the first version 3 key",
       [] { return Identity::fromName(Identity::namespaceDns(), "a", Quarn::NameHash::Md5); }},
      {"the first version 5 key",
       [] { return Identity::fromName(Identity::namespaceUrl(), kLongName); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const long before = quarn_test::MallocCalls();
    const Identity id = c.make();
    EXPECT_EQ(quarn_test::MallocCalls() - before, 0);
    EXPECT_FALSE(id.isNull());
  }
}

}  // namespace
