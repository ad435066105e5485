// The registry's text report.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "Quarn/Objects.h"
#include "testing/AllocationFailure.h"
#include "testing/Keys.h"
#include "testing/ObjectMapTesting.h"

namespace quarn_test {
namespace {

using Quarn::Identity;

// The first four lines of every report of `map`.
std::string Banner(const Quarn::ObjectMap& map) {
  // The banner carries the address of the handle itself, so expected text has to be built from the
  // very registry that is dumped.
  const std::string rule(80, '=');
  return rule + "\nObjectMap: " + Address(&map) + "\n" + rule + "\n\n";
}

// The whole report of `map` when it holds `bindings`: what dump must hand over.
std::string ExpectedReport(const Quarn::ObjectMap& map,
                           const std::map<Identity, const Quarn::Object*>& bindings) {
  // This counts bindings, not distinct objects: one object bound under two identities counts
  // twice.
  std::string expected = Banner(map) + "No. of objects = " + std::to_string(bindings.size()) + "\n";
  // std::map walks its keys in ascending Identity order, as the registry's own tree does, so the
  // lines come out sorted however the bindings were added.
  for (const auto& binding : bindings) {
    // Room for 22 base64 characters and 36 hyphenated ones, each with the closing null character.
    char base64[23], hyphenated[37];
    binding.first.base64(base64);
    binding.first.string(hyphenated);
    expected += std::string(base64) + " " + hyphenated + " -> " + Address(binding.second) + "\n";
  }
  return expected;
}

// An identity whose last key bytes hold `i`, after `first`.
Identity Numbered(unsigned char first, int i) {
  return quarn_test::IdNumbered(static_cast<std::uint32_t>(i), first);
}

const Identity kNullIdentity(Quarn::NullKey);
const Identity kA = quarn_test::IdCounting(0x01);  // 01 02 .. 10
const Identity kB = quarn_test::IdCounting(0x11);  // 11 12 .. 20
// Spelled out instead of formatted with base64() and string() as in ExpectedReport: an error in
// those two could pass unnoticed there, but not against these literals.
const char kFormsA[] = "BAMCAQgHBgUMCwoJEA8ODQ 01020304-0506-0708-090a-0b0c0d0e0f10";
const char kFormsB[] = "FBMSERgXFhUcGxoZIB8eHQ 11121314-1516-1718-191a-1b1c1d1e1f20";
const char kFormsNull[] = "AAAAAAAAAAAAAAAAAAAAAA 00000000-0000-0000-0000-000000000000";

TEST(ObjectMapDump, EmptyRegistryGivesFiveLines) {
  Registry map;
  RecordingStream stream;
  map->dump(stream);
  EXPECT_EQ(stream.calls, 1);
  const std::string rule(80, '=');
  // Written without Banner, so that the layout is checked apart from that helper: rule, address
  // line, rule, blank line, count.
  EXPECT_EQ(stream.text, rule + "\nObjectMap: " + Address(map.get()) + "\n" + rule +
                             "\n\nNo. of objects = 0\n");
}

struct Bind {
  Identity id;
  int object;  // a cast number, or kNull
};
struct Line {
  const char* forms;
  int object;
};
// `adds` are applied in order, while `lines` stand in the order of the report. `count` is the
// number of bindings left, so adding kA twice gives 1.
struct DumpCase {
  const char* name;
  std::vector<Bind> adds;
  const char* count;
  std::vector<Line> lines;
};

TEST(ObjectMapDump, ListsEachBindingInIdentityOrder) {
  const Cast cast(2);
  // In the last case the second add finds kA already bound: the binding to object 0 stays, and
  // object 1 joins only the set that the walk visits.
  const DumpCase cases[] = {
      {"identity order, not the order of adding", {{kB, 0}, {kA, 1}}, "2",
       {{kFormsA, 1}, {kFormsB, 0}}},
      {"the null identity comes first", {{kA, 0}, {kNullIdentity, 1}}, "2",
       {{kFormsNull, 1}, {kFormsA, 0}}},
      {"a null object", {{kA, kNull}}, "1", {{kFormsA, kNull}}},
      {"one object under two identities is listed twice", {{kA, 0}, {kB, 0}}, "2",
       {{kFormsA, 0}, {kFormsB, 0}}},
      {"an object walked but bound to nothing is not listed", {{kA, 0}, {kA, 1}}, "1",
       {{kFormsA, 0}}},
  };
  for (const DumpCase& c : cases) {
    SCOPED_TRACE(c.name);
    Registry map;
    for (const Bind& add : c.adds) Access::add(*map, add.id, cast.object(add.object));
    std::string expected = Banner(*map) + "No. of objects = " + c.count + "\n";
    for (const Line& line : c.lines) {
      expected += std::string(line.forms) + " -> " + Address(cast.object(line.object)) + "\n";
    }

    RecordingStream stream;
    map->dump(stream);
    EXPECT_EQ(stream.calls, 1);
    EXPECT_EQ(stream.text, expected);
  }
}

TEST(ObjectMapDump, NullObjectIsSixteenZeros) {
  Registry map;
  Access::add(*map, kA, nullptr);
  RecordingStream stream;
  map->dump(stream);
  const std::string last = std::string(kFormsA) + " -> 0000000000000000\n";
  // Sizes are unsigned: with a shorter text the subtraction below would wrap and substr would
  // throw std::out_of_range, so the test stops here first.
  ASSERT_GE(stream.text.size(), last.size());
  EXPECT_EQ(stream.text.substr(stream.text.size() - last.size()), last);
}

TEST(ObjectMapDump, ListsManyBindingsInOrderWhateverTheirFirstBytes) {
  // Large registries are walked in stretches cut at first key bytes: keys
  // spread over all of them, crowded at one cut, or only at both ends.
  struct Case {
    const char* what;
    std::function<Identity(int)> make;
  };
  // The last case alternates by parity: i = 0, 2, .. 1232 start with 00 and i = 1, 3, .. 1233 with
  // ff, 617 identities at each end.
  const Case cases[] = {
      {"fresh", [](int) { return Identity(); }},
      {"all at one cut", [](int i) { return Numbered(0x10, i); }},
      {"both ends", [](int i) { return Numbered(i % 2 ? 0xff : 0x00, i); }},
  };
  // One object serves all 1234 identities, so the report must take its count from the bindings and
  // not from the set of objects, which holds one.
  const Cast cast(1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Registry map;
    std::map<Identity, const Quarn::Object*> bindings;
    for (int i = 0; i < 1234; ++i) {
      // Made once and kept: a second call would give another identity in the "fresh" case, and
      // `bindings` would no longer match the registry.
      const Identity id = c.make(i);
      Access::add(*map, id, cast.object(0));
      bindings.emplace(id, cast.object(0));
    }
    // emplace drops a repeated identity, so this makes sure that the identities were distinct
    // before the report is compared.
    ASSERT_EQ(bindings.size(), 1234u);
    RecordingStream stream;
    map->dump(stream);
    EXPECT_EQ(stream.calls, 1);
    EXPECT_EQ(stream.text, ExpectedReport(*map, bindings));
  }
}

TEST(ObjectMapDump, CountLineAroundEachPowerOfTen) {
  // The count's digits are counted before they are written: each width from
  // one to four digits, at both of its ends.
  const Cast cast(1);
  for (int count : {0, 1, 9, 10, 11, 99, 100, 101, 999, 1000, 1001}) {
    SCOPED_TRACE(count);
    Registry map;
    std::map<Identity, const Quarn::Object*> bindings;
    for (int i = 0; i < count; ++i) {
      Access::add(*map, Numbered(0x42, i), cast.object(0));
      bindings.emplace(Numbered(0x42, i), cast.object(0));
    }
    RecordingStream stream;
    map->dump(stream);
    // The newlines at both ends pin the whole line: the text for 10 cannot match inside a line
    // that says 100.
    const std::string countLine = "\nNo. of objects = " + std::to_string(count) + "\n";
    EXPECT_NE(stream.text.find(countLine), std::string::npos) << stream.text.substr(0, 400);
    EXPECT_EQ(stream.text, ExpectedReport(*map, bindings));
  }
}

TEST(ObjectMapDump, WhatPrintThrowsPassesThrough) {
  struct ThrowingStream : Quarn::IPrintStream {
    void print(const char*) override { throw std::runtime_error("stream closed"); }
  } stream;
  Registry map;
  Access::add(*map, kA, nullptr);
  EXPECT_THROW(map->dump(stream), std::runtime_error);
}

TEST(ObjectMapDump, PrintIsNotCalledWhenMemoryRunsOut) {
  // Counts only: a stream that allocated would meet the failures itself.
  struct CountingStream : Quarn::IPrintStream {
    void print(const char*) override { ++calls; }
    int calls = 0;
  } stream;
  Registry map;
  Access::add(*map, kA, nullptr);
  const int failures = FailEachAllocationOf([&] { map->dump(stream); },
                                            [&] { EXPECT_EQ(stream.calls, 0); });
  // Without at least one failed allocation the check for zero calls would have proved nothing.
  EXPECT_GE(failures, 1);
  EXPECT_EQ(stream.calls, 1);
}

}  // namespace
}  // namespace quarn_test
