// A fresh process's first key and a process's children, each process the
// probe: the first key allocates nothing, a fork racing it leaves a child
// that makes keys, and children made by fork(), _Fork() or a raw clone share
// no key with their parent or each other.

#include <gtest/gtest.h>

#include <Quarn/Identities.h>

#include <cstddef>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "testing/Fields.h"
#include "testing/ForkTesting.h"
#include "testing/GeneratorProbe.h"
#include "testing/TempDir.h"

namespace {

using quarn_test::FieldsOf;
using quarn_test::kNode;
using quarn_test::RunProbe;
using quarn_test::StateRecord;
using quarn_test::TempDir;

// The first key of a fresh process with each of its allocations failing in
// turn: it allocates nothing, and a second key always follows at once.
TEST(GeneratorMemory, FirstKeyNeedsNoAllocation) {
  TempDir dir;
  const std::vector<std::string> lines = RunProbe(dir.path(), {"nomem"}, QUARN_GENERATOR_PROBE_NOMEM);
  ASSERT_FALSE(lines.empty());
  for (std::size_t i = 0; i + 1 < lines.size(); ++i) EXPECT_EQ("ok", lines[i].substr(lines[i].rfind(' ') + 1)) << lines[i];
  EXPECT_EQ("allocations 0", lines.back());
}

// A fork on the main thread while another thread makes the process's first
// key: in every one of 2000 fresh processes the child still makes keys. The
// same with the other thread inside the process's first name-based keys
// ("name-race") and no "nodeid", so that the child's first key digests the
// host too: the digest keeps no state that a fork could copy half made.
TEST(GeneratorFork, ForkRacingTheFirstKeyNeverHangsTheChild) {
  const struct {
    const char* mode;
    bool nodeid;
  } cases[] = {{"race", true}, {"name-race", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    TempDir dir;
    if (c.nodeid) dir.Write("nodeid", kNode);  // no digest: cheaper trials
    const std::vector<std::string> lines = RunProbe(dir.path(), {"2000", c.mode});
    ASSERT_EQ(1u, lines.size());
    long ok = 0, hung = -1, failed = -1;
    ASSERT_EQ(3, std::sscanf(lines[0].c_str(), "ok %ld hung %ld failed %ld", &ok, &hung, &failed)) << lines[0];
    EXPECT_EQ(0, hung);
    EXPECT_EQ(0, failed);
    EXPECT_GE(ok, 20) << "too few trials ran";  // 2000 unless a sanitizer or an emulator slows them
  }
}

// With "state" too, the parent keeps the record's sequence (it holds the
// claim, which the children share) and the children draw others.
enum ProbeFiles { kDigest, kNodeid, kNodeidAndState };

// A parent and two children made `how` ("fork", "_Fork" or "clone"), the
// second made after the first ended: no key of a child equals one of the
// parent. Without "nodeid" each child digests a node of its own, unlike its
// parent's and its sibling's; with "nodeid" every child draws a sequence
// other than its parent's.
void ExpectChildrenShareNoKey(const char* how, ProbeFiles files) {
  SCOPED_TRACE(std::string(how) + (files == kDigest ? ", node from the digest" : files == kNodeid ? ", node from nodeid" : ", nodeid and state"));
  TempDir dir;
  if (files >= kNodeid) dir.Write("nodeid", kNode);
  if (files == kNodeidAndState) dir.Write("state", StateRecord(1, kNode, 0x0777));
  std::map<char, std::set<std::string>> keys;  // P, C, S
  std::map<char, std::set<std::string>> nodes;
  std::map<char, std::set<unsigned>> sequences;
  for (const std::string& line : RunProbe(dir.path(), {"100000", how})) {
    ASSERT_GT(line.size(), 2u);
    unsigned char key[16];
    ASSERT_TRUE(Quarn::KeyFromString(line.c_str() + 2, key)) << line;
    keys[line[0]].insert(line.substr(2));
    nodes[line[0]].insert(FieldsOf(key).node);
    sequences[line[0]].insert(FieldsOf(key).sequence);
  }
  EXPECT_EQ(100001u, keys['P'].size());
  EXPECT_EQ(100000u, keys['C'].size());
  EXPECT_EQ(100000u, keys['S'].size());
  for (char child : {'C', 'S'}) {
    for (const std::string& key : keys[child]) ASSERT_EQ(0u, keys['P'].count(key)) << child << " " << key;
    ASSERT_EQ(1u, nodes[child].size());
    ASSERT_EQ(1u, sequences[child].size());
    if (files == kDigest) {
      EXPECT_NE(*nodes['P'].begin(), *nodes[child].begin()) << child << " kept the parent's node";
    } else {
      EXPECT_NE(*sequences['P'].begin(), *sequences[child].begin()) << child << " kept the parent's sequence";
    }
  }
  if (files == kDigest) {
    EXPECT_NE(*nodes['C'].begin(), *nodes['S'].begin()) << "two children share a node";
  }
  if (files == kNodeidAndState) {
    EXPECT_EQ(std::set<unsigned>{0x0777u}, sequences['P']);
  }
}

// Two children of one parent, forked one after the other from the same
// state, with the node from "nodeid": each draws its sequence afresh (the
// random source is seeded again in every child), so they differ. Equal
// draws by chance (1 in 16,384) prove nothing, and the trial is run again.
TEST(GeneratorFork, ChildrenOfOneParentDrawSequencesOfTheirOwn) {
  for (int trial = 0;; ++trial) {
    ASSERT_LT(trial, 3) << "every pair of children drew one sequence";
    TempDir dir;
    dir.Write("nodeid", kNode);
    std::map<char, std::set<unsigned>> sequences;
    for (const std::string& line : RunProbe(dir.path(), {"10", "fork"})) {
      unsigned char key[16];
      ASSERT_TRUE(Quarn::KeyFromString(line.c_str() + 2, key)) << line;
      sequences[line[0]].insert(FieldsOf(key).sequence);
    }
    ASSERT_EQ(1u, sequences['C'].size());
    ASSERT_EQ(1u, sequences['S'].size());
    if (sequences['C'] != sequences['S']) break;
  }
}

TEST(GeneratorFork, ParentAndChildrenShareNoKey) {
  for (const ProbeFiles files : {kDigest, kNodeid, kNodeidAndState}) {
    ExpectChildrenShareNoKey("fork", files);
  }
}

// Children made by _Fork() or a raw clone run no fork handlers; they tell
// themselves apart by the generator's page that the system wipes on fork.
TEST(GeneratorFork, ChildrenWithoutForkHandlersShareNoKey) {
  if (!quarn_test::SystemWipesPagesOnFork()) {
    GTEST_SKIP() << "this system does not wipe MADV_WIPEONFORK pages in a child, so a child made "
                    "without the fork handlers cannot tell itself from its parent";
  }
  ExpectChildrenShareNoKey("_Fork", kDigest);
  ExpectChildrenShareNoKey("_Fork", kNodeid);
  ExpectChildrenShareNoKey("clone", kNodeidAndState);
}

}  // namespace
