// The fields of a key and its standard byte order, by known keys and against
// Python's uuid module over many fresh and arbitrary keys.

#include <gtest/gtest.h>

#include <Quarn/Identities.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <limits>
#include <random>
#include <ratio>
#include <string>
#include <vector>

#if !defined(_WIN32)
#include <unistd.h>  // rmdir
#endif

#include "platform/Epochs.h"
#include "testing/Pipes.h"

namespace {

using Quarn::Identity;
using Units = std::chrono::duration<std::int64_t, std::ratio<1, 10000000>>;  // 100 ns

Identity FromHex(const char* hyphenated) {
  unsigned char key[16];
  EXPECT_TRUE(Quarn::KeyFromString(hyphenated, key)) << hyphenated;
  return Identity(key);
}

std::string NodeHex(const Identity& id) {
  unsigned char node[6];
  id.node(node);
  char text[13];
  std::snprintf(text, sizeof text, "%02x%02x%02x%02x%02x%02x", node[0], node[1], node[2], node[3],
                node[4], node[5]);
  return text;
}

using Clock = std::chrono::system_clock;

// The time `units` 100-ns units after 1970-01-01 00:00 UTC in the clock's own
// precision (libstdc++ counts nanoseconds, libc++ microseconds): floored to
// a tick, as time() gives it.
Clock::time_point At(std::int64_t units) {
  return Clock::time_point(std::chrono::floor<Clock::duration>(Units(units)));
}

TEST(IdentityFields, OfAGeneratedKey) {
  // Generated at 2026-12-22 17:35:07.1234567 UTC, clock sequence 0x094b,
  // node f8d7aebfbf59.
  const Identity id = FromHex("076e6507-2efe-f111-894b-f8d7aebfbf59");
  EXPECT_EQ(id.version(), 1);
  EXPECT_EQ(id.variant(), 2);
  EXPECT_EQ(id.timestamp(), 0x01f1fe2e07656e07u);
  EXPECT_EQ(id.time(), At(17979609071234567));
  EXPECT_EQ(id.clockSequence(), 0x094b);
  EXPECT_EQ(NodeHex(id), "f8d7aebfbf59");
  unsigned char bytes[16];
  id.rfcBytes(bytes);
  const unsigned char standard[16] = {0x07, 0x65, 0x6e, 0x07, 0xfe, 0x2e, 0x11, 0xf1,
                                      0x89, 0x4b, 0xf8, 0xd7, 0xae, 0xbf, 0xbf, 0x59};
  EXPECT_EQ(std::memcmp(bytes, standard, 16), 0);
  EXPECT_EQ(Identity::fromRfcBytes(standard), id);
}

TEST(IdentityFields, OfTheExtremeKeys) {
  const Identity ones = FromHex("ffffffff-ffff-ffff-ffff-ffffffffffff");
  EXPECT_EQ(ones.version(), 15);
  EXPECT_EQ(ones.variant(), 7);
  EXPECT_EQ(ones.timestamp(), (std::uint64_t{1} << 60) - 1);
  EXPECT_EQ(ones.clockSequence(), 0x3fff);
  EXPECT_EQ(NodeHex(ones), "ffffffffffff");
  const Identity null(Quarn::NullKey);
  EXPECT_EQ(null.version(), 0);
  EXPECT_EQ(null.variant(), 0);
  EXPECT_EQ(null.timestamp(), 0u);
  EXPECT_EQ(null.clockSequence(), 0);
  // 1582 and 5236 lie outside a clock of nanosecond ticks (1677 to 2262),
  // whose ends they then give; a coarser clock holds them.
  if (std::ratio_less<Clock::period, Units::period>::value) {
    EXPECT_EQ(null.time(), Clock::time_point::min());
    EXPECT_EQ(ones.time(), Clock::time_point::max());
  } else {
    const auto kGregorianToUnix = static_cast<std::int64_t>(Quarn::internal::KeyClock::kToUnix);
    EXPECT_EQ(null.time(), At(-kGregorianToUnix));
    EXPECT_EQ(ones.time(), At((std::int64_t{1} << 60) - 1 - kGregorianToUnix));
  }
}

TEST(IdentityFields, VariantFromTheTopBitsOfByte8) {
  const struct {
    unsigned char byte8;
    int variant;
  } cases[] = {{0x00, 0}, {0x7f, 0}, {0x80, 2}, {0xbf, 2}, {0xc0, 6}, {0xdf, 6}, {0xe0, 7}, {0xff, 7}};
  for (const auto& c : cases) {
    unsigned char key[16] = {};
    key[8] = c.byte8;
    EXPECT_EQ(Identity(key).variant(), c.variant) << int(c.byte8);
    // Only its low six bits belong to the clock sequence.
    EXPECT_EQ(Identity(key).clockSequence(), (c.byte8 & 0x3f) << 8) << int(c.byte8);
  }
}

TEST(IdentityFields, FreshKeysAreVersion1NowAndShareTheNode) {
  const auto before = std::chrono::system_clock::now();
  const Identity first;
  for (int i = 0; i < 1000; ++i) {
    const Identity id;
    ASSERT_EQ(id.version(), 1);
    ASSERT_EQ(id.variant(), 2);
    ASSERT_EQ(NodeHex(id), NodeHex(first));
    ASSERT_GT(id.timestamp(), first.timestamp());
  }
  const auto after = std::chrono::system_clock::now();
  // The clock's reading, give or take the generator's count within a reading.
  EXPECT_GE(first.time(), before - std::chrono::milliseconds(10));
  EXPECT_LE(first.time(), after + std::chrono::milliseconds(10));
}

#if !defined(_WIN32)
// Python's uuid module reads each key as uuid.UUID(bytes_le=key): the first
// three fields least significant byte first, as keys hold them.
constexpr char kPythonScript[] = R"(import sys, uuid, datetime
epoch = datetime.datetime(1582, 10, 15)
unix = datetime.datetime(1970, 1, 1)
variants = {uuid.RESERVED_NCS: 0, uuid.RFC_4122: 2, uuid.RESERVED_MICROSOFT: 6,
            uuid.RESERVED_FUTURE: 7}
for line in open(sys.argv[1]):
    u = uuid.UUID(bytes_le=bytes.fromhex(line.strip()))
    when = epoch + datetime.timedelta(microseconds=u.time // 10)
    since = (when - unix) // datetime.timedelta(microseconds=1) * 10 + u.time % 10
    version = u.version if u.version is not None else -1
    print(str(u), u.time, since, u.clock_seq, '%012x' % u.node, variants[u.variant], version)
)";

std::string Hex(const unsigned char* key) {
  std::string text;
  char pair[3];
  for (int i = 0; i < 16; ++i) {
    std::snprintf(pair, sizeof pair, "%02x", key[i]);
    text += pair;
  }
  return text;
}

TEST(IdentityFields, AgreeWithPythonsUuidModule) {
  if (std::system("command -v python3 >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "python3 is not installed";
  }
  // Fresh keys, and arbitrary ones of every variant and version.
  std::vector<Identity> ids;
  for (int i = 0; i < 3000; ++i) ids.emplace_back();
  std::mt19937_64 random(11);
  for (int i = 0; i < 3000; ++i) {
    unsigned char key[16];
    for (unsigned char& b : key) b = static_cast<unsigned char>(random());
    ids.emplace_back(key);
  }
  char dir[] = "/tmp/quarn-uuid-test-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::string keys = std::string(dir) + "/keys", script = std::string(dir) + "/check.py";
  {
    std::ofstream out(keys);
    for (const Identity& id : ids) {
      unsigned char key[16];
      id.key(key);
      out << Hex(key) << '\n';
    }
    std::ofstream(script) << kPythonScript;
  }
  FILE* python = popen(("python3 " + script + " " + keys).c_str(), "r");
  ASSERT_NE(python, nullptr);
  // A clock of finer ticks than 100 ns holds a narrower range than the
  // timestamps; a coarser one (whose ends would overflow in 100-ns units)
  // holds them all.
  std::int64_t earliest = std::numeric_limits<std::int64_t>::min();
  std::int64_t latest = std::numeric_limits<std::int64_t>::max();
  if (std::ratio_less<Clock::period, Units::period>::value) {
    earliest = std::chrono::ceil<Units>(Clock::time_point::min().time_since_epoch()).count();
    latest = std::chrono::floor<Units>(Clock::time_point::max().time_since_epoch()).count();
  }
  std::size_t compared = 0;
  for (const Identity& id : ids) {
    char text[37], node[13];
    unsigned long long timestamp, clockSequence;
    long long since;
    int variant, version;
    if (std::fscanf(python, "%36s %llu %lld %llu %12s %d %d", text, &timestamp, &since,
                    &clockSequence, node, &variant, &version) != 7) {
      break;
    }
    char rfc[37];
    id.rfcString(rfc);
    SCOPED_TRACE(rfc);
    ASSERT_STREQ(rfc, text);
    ASSERT_EQ(Identity::parseRfc(text), id);
    ASSERT_EQ(id.timestamp(), timestamp);
    if (since < earliest) {
      ASSERT_EQ(id.time(), Clock::time_point::min());
    } else if (since > latest) {
      ASSERT_EQ(id.time(), Clock::time_point::max());
    } else {
      ASSERT_EQ(id.time(), At(since));
    }
    ASSERT_EQ(id.clockSequence(), clockSequence);
    ASSERT_EQ(NodeHex(id), node);
    ASSERT_EQ(id.variant(), variant);
    if (variant == 2) {  // Python gives the version for this variant only
      ASSERT_EQ(id.version(), version);
    }
    ++compared;
  }
  EXPECT_EQ(quarn_test::FinishPipe(python), 0);
  EXPECT_EQ(compared, ids.size()) << "Python answered for fewer keys";
  std::remove(keys.c_str());
  std::remove(script.c_str());
  rmdir(dir);
}
#endif  // !defined(_WIN32)

}  // namespace
