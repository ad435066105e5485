// A generator's line of processes and its files, on generators of the
// test's own: children after fork (the fork epoch moved by hand) and the
// sequences they avoid, the host-wide claim of a "state" record's pair, and
// the files read before the lock.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <future>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "testing/FakeGeneratorEnvironment.h"

namespace {

using quarn_test::FakeEnvironment;
using quarn_test::FakeHost;
using quarn_test::FakeWorld;
using quarn_test::KeyFields;
using quarn_test::TestGenerator;

const std::string kNode("\x01\x02\x03\x04\x05\x06", 6);

class GeneratorLineage : public testing::Test {
 protected:
  KeyFields Generate() { return quarn_test::Generate(generator); }
  // The generator becomes a child after fork: the state it holds is its
  // parent's.
  void Fork() { ++world.forks; }
  // The clock goes back a second: the next key moves the sequence on.
  void SetBack() { world.now -= 10000000; }

  FakeWorld world;
  TestGenerator generator{FakeEnvironment{&world}};
};

// A child after fork starts afresh: a new clock sequence, a new node where
// the node came from the digest (not where "nodeid" gave it), so that no key
// of the child equals one of its parent, even with the clock standing still.
TEST_F(GeneratorLineage, AChildStartsANewEraOfItsOwn) {
  for (const bool nodeid : {false, true}) {
    SCOPED_TRACE(nodeid ? "node from nodeid" : "node from the digest");
    FakeWorld own;
    if (nodeid) own.SetNode(kNode);
    TestGenerator g{FakeEnvironment{&own}};
    std::set<std::string> parentKeys;
    const KeyFields parent = quarn_test::Generate(g);
    for (int i = 0; i < 100; ++i) {
      const KeyFields f = quarn_test::Generate(g);
      parentKeys.insert(std::to_string(f.timestamp) + f.node + std::to_string(f.sequence));
    }
    ++own.forks;
    for (int i = 0; i < 200; ++i) {
      const KeyFields f = quarn_test::Generate(g);
      ASSERT_EQ(0u, parentKeys.count(std::to_string(f.timestamp) + f.node + std::to_string(f.sequence)));
      ASSERT_NE(parent.sequence, f.sequence) << "the child kept its parent's sequence";
      if (nodeid) {
        ASSERT_EQ(kNode, f.node);
      } else {
        ASSERT_NE(parent.node, f.node) << "the child kept its parent's digest";
      }
    }
  }
}

// A parent whose clock was set back twice has used three sequences; its
// child avoids all three, compared in the key's 14 bits (a draw that differs
// only above them is the same sequence in a key).
TEST_F(GeneratorLineage, AChildAvoidsEverySequenceItsParentUsed) {
  world.Script(0x0100);
  EXPECT_EQ(0x0100u, Generate().sequence);
  SetBack();
  EXPECT_EQ(0x0101u, Generate().sequence);
  SetBack();
  EXPECT_EQ(0x0102u, Generate().sequence);
  Fork();
  for (const std::uint64_t draw : {0x0100u, 0x0101u, 0x4102u, 0xc100u, 0x0777u}) world.Script(draw);
  EXPECT_EQ(0x0777u, Generate().sequence);
}

// The history is bounded: a child avoids what its 8 nearest ancestors used,
// and may take what the 9th used. A line of ten generations, each drawing a
// sequence of its own; the last child draws the other nine's in turn from
// the nearest back and takes the first that lies beyond the bound.
TEST_F(GeneratorLineage, AChildAvoidsItsEightNearestAncestors) {
  constexpr unsigned kFirst = 0x1000;
  for (unsigned generation = 0; generation < 9; ++generation) {
    if (generation > 0) Fork();
    world.Script(kFirst + generation);
    ASSERT_EQ(kFirst + generation, Generate().sequence) << "generation " << generation;
  }
  Fork();
  for (unsigned back = 1; back <= 9; ++back) world.Script(kFirst + 9 - back);
  EXPECT_EQ(kFirst + 0u, Generate().sequence) << "the ninth ancestor's sequence is free";
}

// Copies of "nodeid" and "state" (another directory, a container on the
// same host): each process claims its own copy of the record, so only the
// host-wide claim of the pair tells them apart. The first takes the
// record's sequence; the second draws, and draws again while it draws a
// sequence that another process holds.
TEST(GeneratorHostClaim, CopiesOfTheRecordYieldItsSequenceToTheFirst) {
  FakeHost host;
  FakeWorld first, second;
  for (FakeWorld* world : {&first, &second}) {
    world->SetNode(kNode);
    world->SetState(1, kNode, 0x1234);  // behind the clock: the record's sequence as it is
    world->host = &host;
  }
  TestGenerator a{FakeEnvironment{&first}};
  TestGenerator b{FakeEnvironment{&second}};
  EXPECT_EQ(0x1234u, quarn_test::Generate(a).sequence);
  second.Script(0x5234);  // the record's sequence in the key's 14 bits
  second.Script(0x0555);
  EXPECT_EQ(0x0555u, quarn_test::Generate(b).sequence);
}

// The files are read before the generator's lock is taken: while the first
// key's read of "nodeid" hangs (a slow file system), another thread's first
// key reads the files itself and is made; the hung one follows when its read
// returns. Neither key is the other's.
TEST(GeneratorFiles, AReadThatHangsDelaysOnlyItsCaller) {
  FakeWorld world;
  world.SetNode(kNode);
  TestGenerator generator{FakeEnvironment{&world}};
  world.holdRead = true;
  KeyFields hung{0, 0, {}};
  std::thread slow([&generator, &hung] { hung = quarn_test::Generate(generator); });
  while (!world.readHeld) std::this_thread::yield();
  auto other = std::async(std::launch::async, [&generator] { return quarn_test::Generate(generator); });
  const bool made = other.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
  world.releaseRead = true;
  slow.join();
  ASSERT_TRUE(made) << "a key waited for another caller's read";
  const KeyFields quick = other.get();
  EXPECT_EQ(kNode, quick.node);
  EXPECT_EQ(kNode, hung.node);
  EXPECT_EQ(quick.sequence, hung.sequence);
  EXPECT_NE(quick.timestamp, hung.timestamp);
}

}  // namespace
