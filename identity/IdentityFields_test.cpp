// The fields of a key and its standard byte order, by known keys and against
// Python's uuid module over many fresh and arbitrary keys.

#include <gtest/gtest.h>

#include <Quarn/Identities.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <optional>
#include <random>
#include <ratio>
#include <string>
#include <vector>

#include "platform/Epochs.h"
#include "testing/Keys.h"
#if !defined(_WIN32)
#include "testing/PythonOracle.h"
#endif

namespace {

using Quarn::Identity;
using Units = std::chrono::duration<std::int64_t, std::ratio<1, 10000000>>;  // 100 ns

using quarn_test::IdFromText;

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
  const Identity id = IdFromText("076e6507-2efe-f111-894b-f8d7aebfbf59");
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
  const Identity ones = IdFromText("ffffffff-ffff-ffff-ffff-ffffffffffff");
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

// The time `since` (100-ns units after 1970) as the clock holds it, or
// nullopt where it lies outside the clock's range (a clock of finer ticks
// than 100 ns holds a narrower range than the timestamps).
std::optional<Clock::time_point> Held(std::int64_t since) {
  if (std::ratio_less<Clock::period, Units::period>::value) {
    if (since < std::chrono::ceil<Units>(Clock::time_point::min().time_since_epoch()).count() ||
        since > std::chrono::floor<Units>(Clock::time_point::max().time_since_epoch()).count()) {
      return std::nullopt;
    }
  }
  return At(since);
}

// RFC 9562's examples of versions 1, 6 and 7 name one instant,
// 2022-02-22 19:22:22 UTC; versions 1 and 6 share the clock sequence and
// the node.
constexpr std::int64_t kExampleTime = 1645557742 * std::int64_t{10000000};
constexpr Identity kExampleV1 = Identity::fromRfcText("c232ab00-9414-11ec-b3c8-9f6bdeced846");
constexpr Identity kExampleV6 = Identity::fromRfcText("1ec9414c-232a-6b00-b3c8-9f6bdeced846");
constexpr Identity kExampleV7 = Identity::fromRfcText("017f22e2-79b0-7cc3-98c4-dc0c0c07398f");

TEST(IdentityFields, TheExamplesOfVersions1And6And7) {
  for (const Identity& id : {kExampleV1, kExampleV6, kExampleV7}) {
    SCOPED_TRACE(id.version());
    EXPECT_EQ(id.variant(), 2);
    EXPECT_EQ(id.timestamp(), 0x1ec9414c232ab00u);
    EXPECT_EQ(id.time(), At(kExampleTime));
    EXPECT_EQ(id.timeOfKey(), std::optional(At(kExampleTime)));
  }
  EXPECT_EQ(kExampleV1.version(), 1);
  EXPECT_EQ(kExampleV6.version(), 6);
  EXPECT_EQ(kExampleV7.version(), 7);
  for (const Identity& id : {kExampleV1, kExampleV6}) {
    EXPECT_EQ(id.clockSequence(), 0x33c8);
    EXPECT_EQ(NodeHex(id), "9f6bdeced846");
  }
  EXPECT_EQ(kExampleV1.toTimeSorted(), kExampleV6);
  EXPECT_EQ(Identity::fromTimeSorted(kExampleV6), kExampleV1);
}

// Keys of every version, and of other variants with a time-based version's
// number: the timestamp each one's layout gives (version 1's for all but 6
// and 7), and the time of those that have one.
TEST(IdentityFields, TimeByVersion) {
  constexpr std::int64_t kNone = std::numeric_limits<std::int64_t>::min();
  const struct {
    const char* text;
    int version;
    std::uint64_t timestamp;
    std::int64_t since;  // the key's time, kNone for keys that have none
  } cases[] = {
      {"00000000-0000-0000-0000-000000000000", 0, 0, kNone},
      {"c232ab00-9414-11ec-b3c8-9f6bdeced846", 1, 0x1ec9414c232ab00, kExampleTime},
      {"00000000-0000-1000-8000-000000000000", 1, 0, -122192928000000000},
      {"000003e8-9414-21ec-b3c8-9f6bdeced846", 2, 0x1ec9414000003e8, kNone},
      {"6fa459ea-ee8a-3ca4-894e-db77e160355e", 3, 0xca4ee8a6fa459ea, kNone},
      {"16fd2706-8baf-433b-82eb-8c7fada847da", 4, 0x33b8baf16fd2706, kNone},
      {"886313e1-3b8a-5372-9b90-0c9aee199e5d", 5, 0x3723b8a886313e1, kNone},
      {"1ec9414c-232a-6b00-b3c8-9f6bdeced846", 6, 0x1ec9414c232ab00, kExampleTime},
      {"ffffffff-ffff-6fff-bfff-ffffffffffff", 6, 0xfffffffffffffff, 1030728576606846975},
      {"017f22e2-79b0-7cc3-98c4-dc0c0c07398f", 7, 0x1ec9414c232ab00, kExampleTime},
      {"00000000-0000-7000-8000-000000000000", 7, 0x1b21dd213814000, 0},
      {"ffffffff-ffff-7fff-bfff-ffffffffffff", 7, 0x28c21dd2138118f0, 2814749767106550000},
      {"2489e9ad-2ee2-8e00-8ec9-32d5f69181c0", 8, 0xe002ee22489e9ad, kNone},
      {"ffffffff-ffff-ffff-ffff-ffffffffffff", 15, 0xfffffffffffffff, kNone},
      // Versions 7 and 6 in the Microsoft and the NCS variant.
      {"017f22e2-79b0-7cc3-c8c4-dc0c0c07398f", 7, 0xcc379b0017f22e2, kNone},
      {"1ec9414c-232a-6b00-33c8-9f6bdeced846", 6, 0xb00232a1ec9414c, kNone},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const Identity id = *Identity::parseRfc(c.text);
    EXPECT_EQ(id.version(), c.version);
    EXPECT_EQ(id.timestamp(), c.timestamp);
    if (c.since == kNone) {
      EXPECT_EQ(id.timeOfKey(), std::nullopt);
      continue;
    }
    const std::optional<Clock::time_point> held = Held(c.since);
    EXPECT_EQ(id.timeOfKey(), held);
    if (held) {
      EXPECT_EQ(id.time(), *held);
    } else {
      EXPECT_EQ(id.time(), c.since < 0 ? Clock::time_point::min() : Clock::time_point::max());
    }
  }
}

TEST(IdentityFields, Version6FormsOfGeneratedKeysRoundTripAndSortByTime) {
  std::vector<Identity> ids(20000);
  Identity previous = Identity::null();
  for (const Identity& id : ids) {
    const Identity sorted = id.toTimeSorted();
    ASSERT_EQ(sorted.version(), 6);
    ASSERT_EQ(sorted.variant(), 2);
    ASSERT_EQ(sorted.timestamp(), id.timestamp());
    ASSERT_EQ(sorted.timeOfKey(), id.timeOfKey());
    ASSERT_EQ(sorted.clockSequence(), id.clockSequence());
    ASSERT_EQ(NodeHex(sorted), NodeHex(id));
    ASSERT_EQ(Identity::fromTimeSorted(sorted), id);
    // Generated timestamps rise, and so do the version 6 keys in RfcOrder.
    ASSERT_TRUE(Quarn::RfcOrder()(previous, sorted));
    previous = sorted;
  }
  // Arbitrary timestamps, nodes and clock sequences too.
  std::mt19937_64 random(6);
  for (int n = 0; n < 10000; ++n) {
    unsigned char key[16];
    for (unsigned char& b : key) b = static_cast<unsigned char>(random());
    key[7] = static_cast<unsigned char>((key[7] & 0x0f) | 0x10);
    key[8] = static_cast<unsigned char>((key[8] & 0x3f) | 0x80);
    const Identity id(key);
    ASSERT_EQ(id.toTimeSorted().timestamp(), id.timestamp());
    ASSERT_EQ(Identity::fromTimeSorted(id.toTimeSorted()), id);
  }
}

TEST(IdentityFields, KeysOfOtherVersionsDoNotConvert) {
  for (const char* text : {"00000000-0000-0000-0000-000000000000",
                           "017f22e2-79b0-7cc3-98c4-dc0c0c07398f",  // version 7
                           "c232ab00-9414-11ec-33c8-9f6bdeced846",  // version 1, NCS variant
                           "1ec9414c-232a-6b00-c3c8-9f6bdeced846",  // version 6, Microsoft's
                           "ffffffff-ffff-ffff-ffff-ffffffffffff"}) {
    SCOPED_TRACE(text);
    const Identity id = *Identity::parseRfc(text);
    EXPECT_EQ(id.toTimeSorted(), id);
    EXPECT_EQ(Identity::fromTimeSorted(id), id);
  }
  // Each form stays as it is under the conversion that does not apply to it.
  EXPECT_EQ(kExampleV6.toTimeSorted(), kExampleV6);
  EXPECT_EQ(Identity::fromTimeSorted(kExampleV1), kExampleV1);
}

TEST(IdentityFields, CustomKeysKeepAllButTheVersionAndVariantBits) {
  const struct {
    unsigned char bytes[16];
    const char* text;
  } cases[] = {
      {{}, "00000000-0000-8000-8000-000000000000"},
      {{0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff,
        0xff},
       "ffffffff-ffff-8fff-bfff-ffffffffffff"},
      {{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15},
       "00010203-0405-8607-8809-0a0b0c0d0e0f"},
      // RFC 9562's example of version 8 is its own custom key.
      {{0x24, 0x89, 0xe9, 0xad, 0x2e, 0xe2, 0x8e, 0x00, 0x8e, 0xc9, 0x32, 0xd5, 0xf6, 0x91, 0x81,
        0xc0},
       "2489e9ad-2ee2-8e00-8ec9-32d5f69181c0"},
  };
  for (const auto& c : cases) {
    const Identity id = Identity::custom(c.bytes);
    char text[37];
    id.rfcString(text);
    EXPECT_STREQ(text, c.text);
    EXPECT_EQ(id.version(), 8);
    EXPECT_EQ(id.variant(), 2);
  }
  std::mt19937_64 random(8);
  for (int n = 0; n < 10000; ++n) {
    unsigned char bytes[16], out[16];
    for (unsigned char& b : bytes) b = static_cast<unsigned char>(random());
    Identity::custom(bytes).rfcBytes(out);
    for (int i = 0; i < 16; ++i) {
      const unsigned kept = i == 6 ? 0x0f : i == 8 ? 0x3f : 0xff;
      ASSERT_EQ(out[i] & kept, bytes[i] & kept) << i;
    }
    ASSERT_EQ(out[6] >> 4, 8);
    ASSERT_EQ(out[8] >> 6, 2);
  }
}

#if !defined(_WIN32)
// Python's uuid module reads each key as uuid.UUID(bytes_le=key): the first
// three fields least significant byte first, as keys hold them. Python 3.14
// reads UUID.time by the version (milliseconds for version 7); an older one
// reads every key as version 1, and then gives no time for versions 6 and 7
// ("-1"), whose times the table tests check.
constexpr char kPythonScript[] = R"(import sys, uuid, datetime
unix_in_gregorian = (datetime.datetime(1970, 1, 1) - datetime.datetime(1582, 10, 15)) \
    // datetime.timedelta(microseconds=1) * 10
by_version = hasattr(uuid, 'uuid7')
variants = {uuid.RESERVED_NCS: 0, uuid.RFC_4122: 2, uuid.RESERVED_MICROSOFT: 6,
            uuid.RESERVED_FUTURE: 7}
for line in open(sys.argv[1]):
    u = uuid.UUID(bytes_le=bytes.fromhex(line.strip()))
    version = u.version if u.version is not None else -1
    time = u.time
    if version in (6, 7) and not by_version:
        time = -1
    elif version == 7:
        time = time * 10000 + unix_in_gregorian
    since = time - unix_in_gregorian if time >= 0 else 0
    print(str(u), time, since, u.clock_seq, '%012x' % u.node, variants[u.variant], version)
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
  if (!quarn_test::HavePython()) GTEST_SKIP() << "python3 is not installed";
  // Fresh keys, and arbitrary ones of every variant and version.
  std::vector<Identity> ids;
  for (int i = 0; i < 3000; ++i) ids.emplace_back();
  std::mt19937_64 random(11);
  for (int i = 0; i < 3000; ++i) {
    unsigned char key[16];
    for (unsigned char& b : key) b = static_cast<unsigned char>(random());
    ids.emplace_back(key);
  }
  std::string keys;
  for (const Identity& id : ids) {
    unsigned char key[16];
    id.key(key);
    keys += Hex(key) + '\n';
  }
  const quarn_test::PythonAnswer python = quarn_test::RunPython(kPythonScript, keys);
  ASSERT_TRUE(python.started);
  EXPECT_EQ(python.status, 0);
  EXPECT_EQ(python.lines.size(), ids.size()) << "Python answered for another number of keys";
  // A clock of finer ticks than 100 ns holds a narrower range than the
  // timestamps; a coarser one (whose ends would overflow in 100-ns units)
  // holds them all.
  std::int64_t earliest = std::numeric_limits<std::int64_t>::min();
  std::int64_t latest = std::numeric_limits<std::int64_t>::max();
  if (std::ratio_less<Clock::period, Units::period>::value) {
    earliest = std::chrono::ceil<Units>(Clock::time_point::min().time_since_epoch()).count();
    latest = std::chrono::floor<Units>(Clock::time_point::max().time_since_epoch()).count();
  }
  for (std::size_t i = 0; i < ids.size() && i < python.lines.size(); ++i) {
    const Identity& id = ids[i];
    char text[37], node[13];
    long long timestamp, since;
    unsigned long long clockSequence;
    int variant, version;
    ASSERT_EQ(std::sscanf(python.lines[i].c_str(), "%36s %lld %lld %llu %12s %d %d", text, &timestamp,
                          &since, &clockSequence, node, &variant, &version),
              7)
        << python.lines[i];
    char rfc[37];
    id.rfcString(rfc);
    SCOPED_TRACE(rfc);
    ASSERT_STREQ(rfc, text);
    ASSERT_EQ(Identity::parseRfc(text), id);
    if (timestamp >= 0) {
      ASSERT_EQ(id.timestamp(), static_cast<std::uint64_t>(timestamp));
      const bool held = since >= earliest && since <= latest;
      if (since < earliest) {
        ASSERT_EQ(id.time(), Clock::time_point::min());
      } else if (since > latest) {
        ASSERT_EQ(id.time(), Clock::time_point::max());
      } else {
        ASSERT_EQ(id.time(), At(since));
      }
      const bool timeBased = version == 1 || version == 6 || version == 7;
      ASSERT_EQ(id.timeOfKey(), timeBased && held ? std::optional(id.time()) : std::nullopt);
    }
    ASSERT_EQ(id.clockSequence(), clockSequence);
    ASSERT_EQ(NodeHex(id), node);
    ASSERT_EQ(id.variant(), variant);
    if (variant == 2) {  // Python gives the version for this variant only
      ASSERT_EQ(id.version(), version);
    }
  }
}
#endif  // !defined(_WIN32)

}  // namespace
