// The installed quarn-id command's inspect verb (testing/QuarnId.h): every
// kind read back, the fields of each version, a fresh key's time, rejected
// texts, and the JSON lines, checked with Python's uuid and datetime.

#include <gtest/gtest.h>

#include <Quarn/Identities.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <set>
#include <string>
#include <vector>

#include "testing/Process.h"
#include "testing/PythonOracle.h"
#include "testing/QuarnId.h"

namespace {

using quarn_test::QuarnId;

// With the default options, inspect reads back every kind generate prints,
// in each form, and names the form: every key printed is among the keys it
// shows, read in the form it was printed in. (A hyphenated text that reads
// validly both ways shows a second key beside it.)
TEST_F(QuarnId, InspectReadsBackEveryKindItPrints) {
  // One row for each kind and form. `readAs` is the "read_as" value that inspect must report for
  // the text printed with those `args`.
  const struct {
    std::vector<std::string> args;
    const char* readAs;
  } cases[] = {
      {{}, "string"},
      {{"-7"}, "rfc"},
      {{"-6"}, "rfc"},
      {{"-r"}, "rfc"},
      {{"-m", "-n", "@url", "-N", "x"}, "rfc"},
      {{"-s", "-n", "@dns", "-N", "y"}, "rfc"},
      {{"-f", "rfc"}, "rfc"},
      {{"-7", "-f", "base64"}, "base64"},
      {{"-r", "-f", "ints"}, "ints"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = c.args;
    // The label adds `args[2]` only to rows of three arguments, so the trace reads "-7 base64" or
    // "-r ints". The empty row, the default kind, is labelled "-t".
    SCOPED_TRACE(args.empty() ? "-t" : args[0] + (args.size() == 3 ? " " + args[2] : ""));
    // The name-based rows print one key 400 times. That does no harm, because `shown` is a set and
    // the loop below only asks whether each printed key is in it.
    args.insert(args.end(), {"-C", "400"});
    const quarn_test::RunResult fresh = Run(args);
    ASSERT_EQ(fresh.status, 0) << fresh.err;
    const quarn_test::RunResult r = Run({"inspect", "--json-lines", "-"}, fresh.out);
    ASSERT_EQ(r.status, 0) << r.err;
    std::set<std::string> shown;  // "uuid" and "read_as" of each object
    for (const std::string& line : Lines(r.out)) {
      const std::size_t at = line.find("\"uuid\":\"");
      ASSERT_NE(at, std::string::npos) << line;
      // The cut runs from the opening quote of "uuid" to the closing quote of the "read_as" value:
      // 8 for `"uuid":"`, 36 for the key, 13 for `","read_as":"`, then the word and its quote, so
      // 61 characters for "rfc". It relies on "read_as" following "uuid" directly. Another form's
      // word gives a cut that cannot equal `expected`.
      shown.insert(line.substr(at, 8 + 36 + 13 + std::strlen(c.readAs) + 1));
    }
    for (const std::string& line : Lines(fresh.out)) {
      unsigned char key[16];
      int ints[4];
      // Each form needs its own reader to get back to the same 16 bytes. RFC text has to go
      // through `parseRfc`, because `parse` would take a hyphenated text in the library's byte
      // order where it can.
      if (std::strcmp(c.readAs, "ints") == 0) {
        ASSERT_EQ(std::sscanf(line.c_str(), "%d,%d,%d,%d", &ints[0], &ints[1], &ints[2], &ints[3]),
                  4);
        Quarn::KeyFromInts(ints, key);
      } else if (std::strcmp(c.readAs, "rfc") == 0) {
        Quarn::Identity::parseRfc(line)->key(key);
      } else {
        ASSERT_TRUE(Quarn::Identity::parse(line).has_value()) << line;
        Quarn::Identity::parse(line)->key(key);
      }
      char rfc[37];
      // Whatever form was printed, the key is turned into RFC text, since that is what "uuid"
      // holds. The 37 characters are the 36 of the text and the ending null.
      Quarn::Identity(key).rfcString(rfc);
      const std::string expected =
          std::string("\"uuid\":\"") + rfc + "\",\"read_as\":\"" + c.readAs + "\"";
      // A count of 1 means present. Extra entries in `shown` are allowed, which is what lets a
      // text that reads both ways pass.
      EXPECT_EQ(shown.count(expected), 1u) << line << " shown as " << expected << " in\n"
                                           << r.out.substr(0, 2000);
    }
  }
}

// The identity and uuid lines hold the same key in two byte orders: the first three groups are
// reversed bytewise (076e6507 and 07656e07, 2efe and fe2e, f111 and 11f1) and the last eight bytes
// are equal. The integers follow the identity's order, so 0x076e6507 is 124675335, and 0x894bf8d7
// is negative because its top bit is set. The clock sequence is 0x894b without its two variant
// bits, 0x094b or 2379.
TEST_F(QuarnId, InspectShowsTheFieldsOfAGeneratedKey) {
  // 2026-12-22 17:35:07.1234567 UTC, clock sequence 0x094b, node f8d7aebfbf59.
  const quarn_test::RunResult r = Run({"inspect", "076e6507-2efe-f111-894b-f8d7aebfbf59"});
  ASSERT_EQ(r.status, 0) << r.err;
  // The whole block is compared, so the order of the lines, their labels and the padding to 16
  // columns are fixed here. Tests below that skip 16 characters after a label depend on that
  // padding.
  EXPECT_EQ(r.out,
            "identity        076e6507-2efe-f111-894b-f8d7aebfbf59\n"
            "base64          B2VuBxHx/i7X+EuJWb+/rg\n"
            "integers        124675335,788459793,-1991509801,-1363165351\n"
            "uuid            07656e07-fe2e-11f1-894b-f8d7aebfbf59\n"
            "timestamp       2026-12-22T17:35:07.1234567Z\n"
            "clock sequence  2379 (0x094b)\n"
            "node            f8d7aebfbf59\n"
            "version         1 (a generated key's)\n"
            "variant         10 (a generated key's)\n"
            "read as         the library's form\n");
}

TEST_F(QuarnId, InspectSaysWhenAKeyIsNotAGeneratedOne) {
  const quarn_test::RunResult r = Run({"inspect", "/////////////////////w", "AwIBAAcGBQQLCgkIDw4NDA"});
  ASSERT_EQ(r.status, 0) << r.err;
  // This is the greatest 60-bit timestamp: 2^60 units of 100 ns are about 3653 years after 1582.
  // It is shown although the version is not 1.
  EXPECT_NE(r.out.find("timestamp       5236-03-31T21:21:00.6846975Z\n"), std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("clock sequence  16383 (0x3fff)\n"), std::string::npos);
  EXPECT_NE(r.out.find("version         15 (a generated key has 1)\n"), std::string::npos);
  // The variant is printed as its leading bits, which differ in number: 0, 10 or 111.
  EXPECT_NE(r.out.find("variant         111 (a generated key has 10)\n"), std::string::npos);
  // The counting key: byte 7 = 0x07 (version 0), byte 8 = 0x08 (variant 0).
  EXPECT_NE(r.out.find("\n\nidentity        00010203-0405-0607-0809-0a0b0c0d0e0f\n"),
            std::string::npos)
      << "blocks are separated by an empty line";
  EXPECT_NE(r.out.find("version         0 (a generated key has 1)\n"), std::string::npos);
  EXPECT_NE(r.out.find("variant         0 (a generated key has 10)\n"), std::string::npos);
}

// The standard's examples of versions 7, 4 and 5: each with its own fields
// between "uuid" and "version", none of the time-based ones.
TEST_F(QuarnId, InspectShowsEachVersionsOwnFields) {
  // For version 7 the first 48 bits are the time: 017f22e2-79b0 is 0x017f22e279b0, or
  // 1645557742000 ms.
  const struct {
    const char* rfc;
    // Matched as one unbroken piece, so a further line between "uuid" and "version" makes the test
    // fail.
    const char* fields;
    // The piece ends with the closing brace, and the check adds the newline, so these must be the
    // last members of the object.
    const char* json;
  } cases[] = {
      {"017f22e2-79b0-7cc3-98c4-dc0c0c07398f",
       "uuid            017f22e2-79b0-7cc3-98c4-dc0c0c07398f\n"
       "unix time       1645557742000 ms (2022-02-22T19:22:22.000Z)\n"
       "version         7 (time-ordered)\n",
       "\"version\":7,\"variant\":\"DCE\",\"unix_time_ms\":1645557742000,"
       "\"time\":\"2022-02-22T19:22:22.000Z\"}"},
      {"919108f7-52d1-4320-9bac-f847db4148a8",
       "uuid            919108f7-52d1-4320-9bac-f847db4148a8\n"
       "version         4 (random)\n",
       "\"version\":4,\"variant\":\"DCE\"}"},
      {"2ed6657d-e927-568b-95e1-2665a8aea6a2",
       "uuid            2ed6657d-e927-568b-95e1-2665a8aea6a2\n"
       "version         5 (name-based, SHA-1)\n",
       "\"version\":5,\"variant\":\"DCE\"}"},
      {"5df41881-3aed-3515-88a7-2f4a814cf09e",
       "uuid            5df41881-3aed-3515-88a7-2f4a814cf09e\n"
       "version         3 (name-based, MD5)\n",
       "\"version\":3,\"variant\":\"DCE\"}"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rfc);
    // A hyphenated text can be read in two byte orders; `--from rfc` settles which one.
    const quarn_test::RunResult block = Run({"inspect", "--from", "rfc", c.rfc});
    ASSERT_EQ(block.status, 0) << block.err;
    EXPECT_NE(block.out.find(c.fields), std::string::npos) << block.out;
    EXPECT_EQ(block.out.find("clock sequence"), std::string::npos) << block.out;
    const quarn_test::RunResult json = Run({"inspect", "--json", "--from", "rfc", c.rfc});
    ASSERT_EQ(json.status, 0) << json.err;
    EXPECT_NE(json.out.find(std::string(c.json) + "\n"), std::string::npos) << json.out;
  }
  // A fresh time-ordered key shows the time now.
  const quarn_test::RunResult fresh = Run({"-7"});
  // Taken after the key was made and in whole seconds, so the difference can have either sign. Two
  // minutes, 120000 ms, are allowed either way.
  const long long before = static_cast<long long>(std::time(nullptr)) * 1000;
  const quarn_test::RunResult r = Run({"inspect", "--from", "rfc", "-"}, fresh.out);
  const std::size_t at = r.out.find("unix time       ");
  ASSERT_NE(at, std::string::npos) << r.out;
  // The label is 16 characters long, and `atoll` stops at the space before "ms".
  EXPECT_LE(std::llabs(std::atoll(r.out.c_str() + at + 16) - before), 120000LL) << r.out;
}

TEST_F(QuarnId, InspectOfAFreshIdentityShowsTheTimeNow) {
  // The library's own keys, and the same generator's in the version 6 layout.
  const struct {
    std::vector<std::string> args;
    const char* version;
  } cases[] = {{{}, "version         1 (a generated key's)\n"},
               {{"-6"}, "version         6 (time-sorted)\n"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.version);
    const quarn_test::RunResult fresh = Run(c.args);
    ASSERT_EQ(fresh.status, 0);
    const std::time_t now = std::time(nullptr);
    // No `--from` is given, so inspect has to find out by itself that the `-6` text is in RFC form
    // while the default kind's is in the library's.
    const quarn_test::RunResult r = Run({"inspect", "-"}, fresh.out);
    ASSERT_EQ(r.status, 0) << r.err;
    const std::size_t at = r.out.find("timestamp       ");
    ASSERT_NE(at, std::string::npos) << r.out;
    std::tm tm{};
    unsigned fraction = 0;
    char utc[2] = {};
    // Eight conversions have to succeed: six date and time fields, the seven-digit fraction and
    // one character for the zone. `%1s` writes that character and a null, which fills `utc`.
    ASSERT_EQ(std::sscanf(r.out.c_str() + at + 16, "%4d-%2d-%2dT%2d:%2d:%2d.%7u%1s", &tm.tm_year,
                          &tm.tm_mon, &tm.tm_mday, &tm.tm_hour, &tm.tm_min, &tm.tm_sec,
                          &fraction, utc),
              8)
        << r.out;
    EXPECT_STREQ(utc, "Z");
    // `std::tm` counts years from 1900 and months from 0, so 2026-12 becomes 126 and 11.
    tm.tm_year -= 1900;
    tm.tm_mon -= 1;
    // `timegm` reads the fields as UTC. `mktime` would apply the machine's time zone and put the
    // result hours off.
    const std::time_t shown = timegm(&tm);
    EXPECT_LE(std::labs(static_cast<long>(shown - now)), 120L) << r.out;
    EXPECT_NE(r.out.find(c.version), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("variant         10 (a generated key's)\n"), std::string::npos);
  }
}

TEST_F(QuarnId, InspectRejectsLikeConvert) {
  // The bad text comes first, so the key found in the output proves that inspect goes on after a
  // rejected one. The status is then 1, not the 2 of a usage error.
  const quarn_test::RunResult r = Run({"inspect", "nope", "AwIBAAcGBQQLCgkIDw4NDA"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("\"nope\""), std::string::npos) << r.err;
  EXPECT_NE(r.out.find("identity        00010203-0405-0607-0809-0a0b0c0d0e0f\n"), std::string::npos);
}

TEST_F(QuarnId, InspectJsonOneObjectALine) {
  // One key is an argument and the other comes from standard input through "-". The output keeps
  // that order, so `lines[0]` is the argument's.
  const quarn_test::RunResult r = Run({"inspect", "--json-lines", "076e6507-2efe-f111-894b-f8d7aebfbf59", "-"},
                       "/////////////////////w\n");
  ASSERT_EQ(r.status, 0) << r.err;
  const quarn_test::RunResult synonym = Run({"inspect", "--json", "076e6507-2efe-f111-894b-f8d7aebfbf59", "-"},
                             "/////////////////////w\n");
  EXPECT_EQ(synonym.status, 0) << synonym.err;
  EXPECT_EQ(synonym.out, r.out) << "--json is --json-lines";
  const auto lines = Lines(r.out);
  ASSERT_EQ(lines.size(), 2u) << r.out;
  // The brace in the first piece makes "identity" the opening member, and the one in the last
  // makes "node" the closing member. The order between them is not checked.
  for (const char* member : {"{\"identity\":\"076e6507-2efe-f111-894b-f8d7aebfbf59\",",
                             "\"uuid\":\"07656e07-fe2e-11f1-894b-f8d7aebfbf59\"",
                             "\"time\":\"2026-12-22T17:35:07.1234567Z\"", "\"node\":\"f8d7aebfbf59\"}"}) {
    EXPECT_NE(lines[0].find(member), std::string::npos) << member << " in " << lines[0];
  }
  EXPECT_NE(lines[1].find("\"variant\":\"other\""), std::string::npos) << lines[1];
  // A plain return, not a skip, because the checks above have already run and count without
  // Python.
  if (!quarn_test::HavePython()) return;
  // Every line is JSON, and its fields are what Python's uuid module reads
  // from its "uuid".
  const std::string check =
      "import json, sys, uuid\n"
      "for line in open(sys.argv[1]):\n"
      "    o = json.loads(line)\n"
      "    u = uuid.UUID(o['uuid'])\n"
      "    assert u.bytes_le.hex() == o['identity'].replace('-', ''), o\n"
      "    assert u.clock_seq == o['clock_sequence'] and '%012x' % u.node == o['node'], o\n"
      "print('ok')\n";
  const quarn_test::PythonAnswer python = quarn_test::RunPython(check.c_str(), r.out);
  ASSERT_TRUE(python.started);
  EXPECT_EQ(python.status, 0);
  EXPECT_EQ(python.lines, std::vector<std::string>{"ok"});
}

// The RFC text of a time-based key of `version` (1, 6 or 7) that holds
// `time`: a timestamp of 100-ns units since 1582 for 1 and 6, Unix
// milliseconds for 7.
std::string TimeKeyText(int version, std::uint64_t time) {
  char text[64];
  const auto u = [](std::uint64_t v) { return static_cast<unsigned long long>(v); };
  if (version == 7) {
    // The upper 32 bits, then the lower 16: 1645557742001 gives 017f22e2-79b1-7abc.
    std::snprintf(text, sizeof text, "%08llx-%04llx-7abc-8def-0123456789ab", u(time >> 16),
                  u(time & 0xffff));
  } else if (version == 6) {
    // The highest bits come first, in pieces of 32, 16 and 12, so time 1 gives 00000000-0000-6001.
    std::snprintf(text, sizeof text, "%08llx-%04llx-6%03llx-8def-0123456789ab", u(time >> 28),
                  u(time >> 12 & 0xffff), u(time & 0xfff));
  } else {
    // The lowest 32 bits come first, then the middle 16 and the top 12, so time 1 gives
    // 00000001-0000-1000.
    std::snprintf(text, sizeof text, "%08llx-%04llx-1%03llx-8def-0123456789ab",
                  u(time & 0xffffffff), u(time >> 32 & 0xffff), u(time >> 48 & 0xfff));
  }
  return text;
}

// The "time" of --json-lines is what Python's datetime.fromisoformat reads,
// for every year it holds (1 to 9999), and the instant that Python finds in
// the key itself; a later year is in ISO 8601's expanded form, which Python
// does not read.
TEST_F(QuarnId, JsonTimesAreWhatPythonReads) {
  if (!quarn_test::HavePython()) GTEST_SKIP() << "no python3";
  const std::uint64_t kLastTimestamp = (std::uint64_t{1} << 60) - 1;
  const std::uint64_t kLastMillisecond = (std::uint64_t{1} << 48) - 1;
  // 9999-12-31T23:59:59.999Z, the last millisecond that Python's datetime can hold. One more is
  // the first time in the expanded form.
  const std::uint64_t kLastMillisecondOf9999 = 253402300799999;
  std::vector<std::string> args = {"inspect", "--json-lines", "--from", "rfc"};
  // Both layouts get the same timestamps. The one ending in 1234567 has a seventh decimal that
  // datetime cannot hold, so the script compares whole microseconds, `ts // 10`.
  for (const std::uint64_t timestamp :
       {std::uint64_t{0}, std::uint64_t{1}, std::uint64_t{138000000001234567}, kLastTimestamp}) {
    args.push_back(TimeKeyText(1, timestamp));
    args.push_back(TimeKeyText(6, timestamp));
  }
  for (const std::uint64_t ms : {std::uint64_t{0}, std::uint64_t{1645557742001},
                                 kLastMillisecondOf9999, kLastMillisecondOf9999 + 1,
                                 kLastMillisecond}) {
    args.push_back(TimeKeyText(7, ms));
  }
  const quarn_test::RunResult r = Run(args);
  ASSERT_EQ(r.status, 0) << r.err;
  // Python works out the instant from the key's bits and compares it with "time". `OverflowError`
  // marks a time past year 9999; then the text has to start with "+", have a year above `MAXYEAR`
  // and be refused by `fromisoformat`. Each key prints its own line instead of asserting, so one
  // wrong time does not hide the others.
  const char kScript[] =
      "import json, sys, uuid\n"
      "from datetime import datetime, timedelta, timezone, MAXYEAR\n"
      "for line in open(sys.argv[1]):\n"
      "    o = json.loads(line)\n"
      "    n = uuid.UUID(o['uuid']).int\n"
      "    t = o['time']\n"
      "    if o['version'] == 7:\n"
      "        start, micro = datetime(1970, 1, 1, tzinfo=timezone.utc), (n >> 80) * 1000\n"
      "    else:\n"
      "        if o['version'] == 6:\n"
      "            ts = (n >> 96) << 28 | (n >> 80 & 0xffff) << 12 | (n >> 64 & 0xfff)\n"
      "        else:\n"
      "            ts = uuid.UUID(o['uuid']).time\n"
      "        start, micro = datetime(1582, 10, 15, tzinfo=timezone.utc), ts // 10\n"
      "    try:\n"
      "        expected = start + timedelta(microseconds=micro)\n"
      "    except OverflowError:\n"
      "        expected = None\n"
      "    if expected is None:\n"
      "        year = int(t[1:t.index('-', 1)])\n"
      "        try:\n"
      "            datetime.fromisoformat(t)\n"
      "            read = True\n"
      "        except ValueError:\n"
      "            read = False\n"
      "        ok = t[0] == '+' and year > MAXYEAR and not read\n"
      "    else:\n"
      "        ok = datetime.fromisoformat(t) == expected\n"
      "    print('ok' if ok else 'wrong: %s for %s' % (t, o['uuid']))\n";
  const quarn_test::PythonAnswer answer = quarn_test::RunPython(kScript, r.out);
  ASSERT_TRUE(answer.started);
  EXPECT_EQ(answer.status, 0) << r.out;
  // The first four arguments are the verb and its options. The other 13, eight timestamp keys and
  // five of version 7, each need an answer; without this check a script that printed nothing would
  // pass the loop below.
  ASSERT_EQ(answer.lines.size(), args.size() - 4) << r.out;
  for (const std::string& line : answer.lines) EXPECT_EQ(line, "ok");
  EXPECT_NE(r.out.find("\"time\":\"+10000-01-01T00:00:00.000Z\""), std::string::npos) << r.out;
}

}  // namespace
