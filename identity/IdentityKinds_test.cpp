// The kinds of identity beside the generator's: null, random, time-ordered
// and name-based keys, the namespaces and RfcOrder. Name-based keys are
// checked against the standard's example and Python's uuid module; the time
// -ordered keys also through the generator's clock seam, and the random
// sources through their own.

#include <gtest/gtest.h>

#include <Quarn/Identities.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#if !defined(_WIN32)
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "identity/IdentityKinds.h"
#include "identity/Random.h"
#include "platform/Epochs.h"
#include "testing/Keys.h"
#if !defined(_WIN32)
#include "testing/PythonOracle.h"
#endif

namespace {

using Quarn::Identity;
using Quarn::NameHash;
using Quarn::RfcOrder;

std::string Rfc(const Identity& id) {
  char text[37];
  id.rfcString(text);
  return std::string(text, 36);
}

using quarn_test::IdFromRfc;

// The Unix time in milliseconds in the first 48 bits of the standard bytes.
std::uint64_t Milliseconds(const Identity& id) {
  unsigned char bytes[16];
  id.rfcBytes(bytes);
  std::uint64_t ms = 0;
  for (int i = 0; i < 6; ++i) ms = (ms << 8) | bytes[i];
  return ms;
}

// The 16-bit counter after the milliseconds: rand_a, then the four bits
// after the variant.
unsigned Counter(const Identity& id) {
  unsigned char bytes[16];
  id.rfcBytes(bytes);
  return ((bytes[6] & 0x0fu) << 12) | (unsigned{bytes[7]} << 4) | ((bytes[8] >> 2) & 0x0fu);
}

std::uint64_t NowMilliseconds() {
  return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                        std::chrono::system_clock::now().time_since_epoch())
                                        .count());
}

TEST(IdentityKinds, NullAndTheNamespacesAreTheStandardKeys) {
  EXPECT_TRUE(Identity::null().isNull());
  EXPECT_EQ(Rfc(Identity::null()), "00000000-0000-0000-0000-000000000000");
  const struct {
    Identity id;
    const char* rfc;
  } cases[] = {
      {Identity::namespaceDns(), "6ba7b810-9dad-11d1-80b4-00c04fd430c8"},
      {Identity::namespaceUrl(), "6ba7b811-9dad-11d1-80b4-00c04fd430c8"},
      {Identity::namespaceOid(), "6ba7b812-9dad-11d1-80b4-00c04fd430c8"},
      {Identity::namespaceX500(), "6ba7b814-9dad-11d1-80b4-00c04fd430c8"},
  };
  for (const auto& c : cases) EXPECT_EQ(Rfc(c.id), c.rfc);
}

TEST(IdentityKinds, FromNameGivesTheStandardsExamples) {
  const Identity v5 = Identity::fromName(Identity::namespaceDns(), "www.example.com");
  EXPECT_EQ(Rfc(v5), "2ed6657d-e927-568b-95e1-2665a8aea6a2");
  EXPECT_EQ(v5.version(), 5);
  EXPECT_EQ(v5.variant(), 2);
  const Identity v3 =
      Identity::fromName(Identity::namespaceDns(), "www.example.com", NameHash::Md5);
  EXPECT_EQ(Rfc(v3), "5df41881-3aed-3515-88a7-2f4a814cf09e");
  EXPECT_EQ(v3.version(), 3);
  EXPECT_EQ(v3.variant(), 2);
}

#if !defined(_WIN32)
// Each line: the namespace's standard text and the name's bytes in hex
// ("-" for the empty name); prints uuid3 and uuid5 of them. Names that are
// not UTF-8, which uuid3 and uuid5 take only from Python 3.12 on, are hashed
// as those functions hash them.
constexpr char kNamesScript[] = R"(import sys, uuid, hashlib
for line in open(sys.argv[1]):
    space, name = line.split()
    name = b'' if name == '-' else bytes.fromhex(name)
    ns = uuid.UUID(space)
    try:
        text = name.decode('utf-8')
        print(uuid.uuid3(ns, text), uuid.uuid5(ns, text))
    except UnicodeDecodeError:
        print(uuid.UUID(bytes=hashlib.md5(ns.bytes + name).digest(), version=3),
              uuid.UUID(bytes=hashlib.sha1(ns.bytes + name).digest()[:16], version=5))
)";

TEST(IdentityKinds, FromNameAgreesWithPythonsUuidModule) {
  if (!quarn_test::HavePython()) GTEST_SKIP() << "python3 is not installed";
  const Identity spaces[] = {Identity::namespaceDns(), Identity::namespaceUrl(),
                             Identity::namespaceOid(), Identity::namespaceX500(),
                             IdFromRfc("0f5a2c3e-91b4-4d7a-a6e8-3c2b1d0e9f87"), Identity::null()};
  const std::string names[] = {
      "",
      "a",
      "www.example.com",
      "https://example.com/path?q=1",
      "1.3.6.1.4.1",
      "cn=Jane Doe,o=Example,c=SE",
      "Gr\xc3\xbc\xc3\x9f" "e, \xe6\x97\xa5\xe6\x9c\xac, \xf0\x9f\x98\x80",  // UTF-8
      std::string("nul\0inside", 10),
      std::string("\xff\xfe\x80\x00", 4),  // not UTF-8
      std::string(55, 'x'),                // one padding block just fits
      std::string(56, 'y'),                // a second padding block
      std::string(1000, 'z'),
  };
  std::string input;
  for (const Identity& space : spaces) {
    for (const std::string& name : names) {
      input += Rfc(space) + ' ';
      if (name.empty()) input += '-';
      for (const char c : name) {
        char pair[3];
        std::snprintf(pair, sizeof pair, "%02x", static_cast<unsigned char>(c));
        input += pair;
      }
      input += '\n';
    }
  }
  const quarn_test::PythonAnswer python = quarn_test::RunPython(kNamesScript, input);
  ASSERT_TRUE(python.started);
  EXPECT_EQ(python.status, 0);
  ASSERT_EQ(python.lines.size(), std::size(spaces) * std::size(names));
  std::size_t line = 0;
  for (const Identity& space : spaces) {
    for (const std::string& name : names) {
      SCOPED_TRACE(Rfc(space) + " \"" + name.substr(0, 40) + "\"");
      char md5[37], sha1[37];
      ASSERT_EQ(std::sscanf(python.lines[line++].c_str(), "%36s %36s", md5, sha1), 2);
      EXPECT_EQ(Rfc(Identity::fromName(space, name, NameHash::Md5)), md5);
      EXPECT_EQ(Rfc(Identity::fromName(space, name)), sha1);
    }
  }
}
#endif

// Identities whose own order and RfcOrder disagree: the key's first field
// is least significant byte first, the standard bytes' most significant
// first.
TEST(IdentityKinds, RfcOrderComparesTheStandardBytes) {
  const Identity low = IdFromRfc("00000001-0000-0000-0000-000000000000");
  const Identity high = IdFromRfc("01000000-0000-0000-0000-000000000000");
  const Identity lastByte = IdFromRfc("00000000-0000-0000-0000-000000000001");
  const Identity top = IdFromRfc("ffffffff-ffff-ffff-ffff-ffffffffffff");
  const RfcOrder before;
  EXPECT_TRUE(high < low);  // the key's own order
  EXPECT_TRUE(before(low, high));
  EXPECT_FALSE(before(high, low));
  EXPECT_FALSE(before(low, low));
  EXPECT_TRUE(before(Identity::null(), lastByte));
  EXPECT_TRUE(before(lastByte, low));
  EXPECT_TRUE(before(high, top));
  EXPECT_FALSE(before(top, top));
}

// The version and variant bits of every key, and every random bit seen both
// ways over a few thousand keys: none stuck, none left over from another
// field.
struct RandomKind {
  const char* name;
  Identity (*make)();
  int version;
  // The bits of the standard bytes, first and last eight as big-endian
  // words, that are not random: version and variant, and for time-ordered
  // keys the time and the counter, which the clock tests check.
  std::uint64_t fixedHigh, fixedLow;
};

const RandomKind kRandomKinds[] = {
    {"random", [] { return Identity::random(); }, 4, 0x000000000000f000ull,
     0xc000000000000000ull},
    {"timeOrdered", [] { return Identity::timeOrdered(); }, 7, ~std::uint64_t{0},
     0xfc00000000000000ull},
};

std::uint64_t Word(const unsigned char* p) {
  std::uint64_t v = 0;
  for (int i = 0; i < 8; ++i) v = (v << 8) | p[i];
  return v;
}

TEST(IdentityKinds, RandomBitsVaryAndTheVersionAndVariantHold) {
  for (const RandomKind& kind : kRandomKinds) {
    SCOPED_TRACE(kind.name);
    std::uint64_t onesHigh = 0, onesLow = 0, zerosHigh = 0, zerosLow = 0;
    for (int i = 0; i < 3000; ++i) {
      const Identity id = kind.make();
      ASSERT_EQ(id.version(), kind.version);
      ASSERT_EQ(id.variant(), 2);
      unsigned char bytes[16];
      id.rfcBytes(bytes);
      onesHigh |= Word(bytes);
      onesLow |= Word(bytes + 8);
      zerosHigh |= ~Word(bytes);
      zerosLow |= ~Word(bytes + 8);
    }
    // Every bit outside the fixed ones was seen as 1 and as 0.
    EXPECT_EQ((onesHigh & zerosHigh) | kind.fixedHigh, ~std::uint64_t{0})
        << std::hex << (onesHigh & zerosHigh);
    EXPECT_EQ((onesLow & zerosLow) | kind.fixedLow, ~std::uint64_t{0})
        << std::hex << (onesLow & zerosLow);
  }
}

TEST(IdentityKinds, TimeOrderedHoldsTheTimeAndRisesInRfcOrder) {
  const std::uint64_t before = NowMilliseconds();
  std::vector<Identity> made;
  for (int i = 0; i < 100000; ++i) made.push_back(Identity::timeOrdered());
  const std::uint64_t after = NowMilliseconds();
  EXPECT_GE(Milliseconds(made.front()), before);
  EXPECT_LE(Milliseconds(made.back()), after);
  for (std::size_t i = 1; i < made.size(); ++i) {
    ASSERT_TRUE(RfcOrder()(made[i - 1], made[i])) << i;
  }
  // So a set in RfcOrder keeps them in the order they were made.
  const std::set<Identity, RfcOrder> sorted(made.rbegin(), made.rend());
  EXPECT_TRUE(std::equal(sorted.begin(), sorted.end(), made.begin(), made.end()));
}

// Time-ordered keys of an instance of their own, with a clock the test
// holds and a random source it chooses.
struct HeldClock {
  std::uint64_t* now;
  bool (*random)(void*, std::size_t);
  std::uint64_t Clock() const { return *now; }
  bool Random(void* out, std::size_t size) const { return random(out, size); }
  void Pause() const {}
};

bool SystemRandom(void* out, std::size_t size) { return Quarn::internal::RandomBytes(out, size); }

// 100-ns units since 1601 of a Unix time in milliseconds.
std::uint64_t At(std::uint64_t ms) {
  using Quarn::internal::KeyClock;
  return KeyClock::ToFileTime(KeyClock::FromUnixMilliseconds(ms));
}

TEST(TimeOrderedClock, RisesWhileTheClockIsHeldAndSetBack) {
  const std::uint64_t ms = NowMilliseconds();
  std::uint64_t now = At(ms) + 1234;
  Quarn::internal::TimeOrderedKeys<HeldClock> keys(HeldClock{&now, SystemRandom});
  Identity last = keys.Next();
  EXPECT_EQ(Milliseconds(last), ms);
  EXPECT_EQ(Counter(last), 0u);  // the counter restarts with the millisecond
  auto makeAndCheck = [&](int count) {
    for (int i = 0; i < count; ++i) {
      const Identity id = keys.Next();
      ASSERT_TRUE(RfcOrder()(last, id)) << Rfc(last) << " then " << Rfc(id);
      last = id;
    }
  };
  makeAndCheck(1000);  // held
  EXPECT_EQ(Milliseconds(last), ms);
  EXPECT_EQ(Counter(last), 1000u);

  now = At(ms - 3600000);  // an hour back: the last time is held
  makeAndCheck(1000);
  EXPECT_EQ(Milliseconds(last), ms);
  EXPECT_EQ(Counter(last), 2000u);

  // The counter's 16 bits overflow into the milliseconds, which run ahead.
  makeAndCheck(65536);
  EXPECT_EQ(Milliseconds(last), ms + 1);
  EXPECT_EQ(Counter(last), 2000u);

  now = At(ms + 5);  // forward: a new millisecond, the counter at zero
  makeAndCheck(1);
  EXPECT_EQ(Milliseconds(last), ms + 5);
  EXPECT_EQ(Counter(last), 0u);
}

TEST(TimeOrderedClock, ClampsTimesOutsideTheFieldAndStillRises) {
  std::uint64_t now = At(NowMilliseconds());
  Quarn::internal::TimeOrderedKeys<HeldClock> keys(HeldClock{&now, SystemRandom});
  const Identity recent = keys.Next();
  now = 0;  // 1601, before the Unix epoch: the last key's time is held
  const Identity early = keys.Next();
  EXPECT_EQ(Milliseconds(early), Milliseconds(recent));
  EXPECT_TRUE(RfcOrder()(recent, early));
  now = ~std::uint64_t{0};  // past the 48-bit field
  const Identity late = keys.Next();
  EXPECT_EQ(Milliseconds(late), (std::uint64_t{1} << 48) - 1);
  EXPECT_EQ(Counter(late), 0u);
  EXPECT_TRUE(RfcOrder()(early, late));
}

// The field's last millisecond: the value saturates at its greatest (the
// counter at 65535) and stays there, on one thread and on several, and a
// clock set back afterwards does not bring it down: no key's time and
// counter ever lie below those of a key made before it (keys that share
// the greatest differ only in their random bits).
TEST(TimeOrderedThreads, SaturateAtTheFieldsLastMillisecond) {
  constexpr std::uint64_t kLast = (std::uint64_t{1} << 48) - 1;
  for (const int threads : {1, 4}) {
    SCOPED_TRACE(std::to_string(threads) + " threads");
    std::uint64_t now = ~std::uint64_t{0};  // the year 30828, past the field
    Quarn::internal::TimeOrderedKeys<HeldClock> keys(HeldClock{&now, SystemRandom});
    const Identity first = keys.Next();
    EXPECT_EQ(kLast, Milliseconds(first));
    EXPECT_EQ(0u, Counter(first));
    std::vector<std::vector<Identity>> made(static_cast<std::size_t>(threads));
    std::vector<std::thread> running;
    for (auto& mine : made) {
      running.emplace_back([&keys, &mine] {
        for (int i = 0; i < 70000; ++i) mine.push_back(keys.Next());
      });
    }
    for (std::thread& thread : running) thread.join();
    now = At(NowMilliseconds());  // set back by eight millennia
    made[0].push_back(keys.Next());
    for (const auto& mine : made) {
      unsigned last = Counter(first);
      for (const Identity& id : mine) {
        ASSERT_EQ(kLast, Milliseconds(id)) << Rfc(id);
        ASSERT_GE(Counter(id), last) << Rfc(id);
        last = Counter(id);
      }
    }
    EXPECT_EQ(0xffffu, Counter(made[0].back()));
  }
}

// Many threads, a clock that moves one millisecond every few readings, and
// a pause between a key's step of the value and its raise to the new
// millisecond, so that raises meet steps of other threads: no time and
// counter is handed out twice, and each thread's keys rise. The random bits
// are zero, so a key is its time and counter.
struct SteppingClock {
  std::atomic<std::uint64_t>* readings;
  std::uint64_t start;
  std::uint64_t Clock() const { return At(start + readings->fetch_add(1) / 3); }
  bool Random(void* out, std::size_t size) const {
    std::memset(out, 0, size);
    return true;
  }
  void Pause() const { std::this_thread::yield(); }
};

TEST(TimeOrderedThreads, RaisesToANewMillisecondNeverHandOutAValueTwice) {
  constexpr std::size_t kThreads = 8, kEach = 20000;
  std::atomic<std::uint64_t> readings{0};
  Quarn::internal::TimeOrderedKeys<SteppingClock> keys(SteppingClock{&readings, NowMilliseconds()});
  std::vector<std::vector<Identity>> made(kThreads);
  std::vector<std::thread> threads;
  for (auto& mine : made) {
    threads.emplace_back([&keys, &mine] {
      mine.reserve(kEach);
      for (std::size_t i = 0; i < kEach; ++i) mine.push_back(keys.Next());
    });
  }
  for (std::thread& thread : threads) thread.join();
  std::set<Identity> all;
  std::size_t raised = 0;  // keys that began a millisecond
  for (const auto& mine : made) {
    for (std::size_t i = 0; i < mine.size(); ++i) {
      if (i > 0) {
        ASSERT_TRUE(RfcOrder()(mine[i - 1], mine[i])) << Rfc(mine[i - 1]) << " then " << Rfc(mine[i]);
      }
      all.insert(mine[i]);
      raised += Counter(mine[i]) == 0 ? 1 : 0;
    }
  }
  EXPECT_EQ(kThreads * kEach, all.size()) << "a time and counter handed out twice";
  EXPECT_GT(raised, kThreads * kEach / 100) << "too few new milliseconds to tell";
}

// Random sources the test knows: a failing one, and one of all ones.
bool Fails(void* out, std::size_t size) {
  std::memset(out, 0x5a, size);  // written, but the draw failed
  return false;
}
bool Ones(void* out, std::size_t size) {
  std::memset(out, 0xff, size);
  return true;
}

TEST(RandomSource, RandomThrowsWhenTheSourceFailsAndTakesEveryBitOtherwise) {
  EXPECT_THROW(Quarn::internal::MakeRandomKey(Fails), std::system_error);
  // All bits set, but for the version and variant.
  EXPECT_EQ(Rfc(Quarn::internal::MakeRandomKey(Ones)), "ffffffff-ffff-4fff-bfff-ffffffffffff");
}

TEST(RandomSource, TimeOrderedStillRisesWhenTheSourceFails) {
  std::uint64_t now = At(NowMilliseconds());
  Quarn::internal::TimeOrderedKeys<HeldClock> keys(HeldClock{&now, Fails});
  Identity last = keys.Next();
  std::set<std::string> randomParts;
  for (int i = 0; i < 1000; ++i) {
    const Identity id = keys.Next();
    ASSERT_EQ(id.version(), 7);
    ASSERT_EQ(id.variant(), 2);
    ASSERT_TRUE(RfcOrder()(last, id));
    randomParts.insert(Rfc(id).substr(24));  // the last six bytes
    last = id;
  }
  // Not the failed source's bytes: a different mix for each key.
  EXPECT_EQ(randomParts.size(), 1000u);
  EXPECT_EQ(randomParts.count("5a5a5a5a5a5a"), 0u);
}

#if !defined(_WIN32)
// After fork, parent and child each make keys on the thread that filled its
// buffer before the fork: none of the child's equals one of the parent's.
TEST(IdentityKindsFork, ParentAndChildShareNoKey) {
  constexpr int kKeys = 2000;
  for (const RandomKind& kind : kRandomKinds) {
    SCOPED_TRACE(kind.name);
    kind.make();  // this thread's buffer, with bytes left in it
    int pipeEnds[2];
    ASSERT_EQ(pipe(pipeEnds), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      close(pipeEnds[0]);
      for (int i = 0; i < kKeys; ++i) {
        unsigned char key[16];
        kind.make().key(key);
        if (write(pipeEnds[1], key, sizeof key) != static_cast<ssize_t>(sizeof key)) _exit(1);
      }
      _exit(0);
    }
    close(pipeEnds[1]);
    std::set<Identity> parents;
    for (int i = 0; i < kKeys; ++i) parents.insert(kind.make());
    int shared = 0, read = 0;
    unsigned char key[16];
    FILE* in = fdopen(pipeEnds[0], "rb");
    ASSERT_NE(in, nullptr);
    while (std::fread(key, 1, sizeof key, in) == sizeof key) {
      ++read;
      shared += static_cast<int>(parents.count(Identity(key)));
    }
    std::fclose(in);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(read, kKeys);
    EXPECT_EQ(shared, 0);
  }
}
#endif

}  // namespace
