// The key text forms and the comparisons of Identity beside libuuid,
// Boost.UUID and the literal formatted conversions (sprintf, sscanf); each
// row of the key forms' dispatch table on the same batches (Text_Row_*).
// Compiled a second time at the default flags into a library of its own
// (bench/CMakeLists.txt), where QUARN_BENCH_FLAGS_NAME names the flags and
// the text cases alone are registered, as Text_<case>/<flags>.

#include <benchmark/benchmark.h>
#include <uuid/uuid.h>  // the libuuid peer

#include <array>    // the pools' fixed-size texts
#include <cstdio>   // std::sscanf, the literal reading
#include <cstring>  // std::memcpy, std::memcmp
#include <functional>  // std::hash<Quarn::Identity>
#include <optional>
#include <string>   // Boost's to_string
#include <string_view>
#include <vector>

#if defined(QUARN_BENCH_BOOST)
#include <boost/uuid/string_generator.hpp>
#include <boost/uuid/uuid.hpp>
#include <boost/uuid/uuid_io.hpp>
#endif

#include "BenchInputs.h"
#include "Quarn/Identities.h"
#include "identity/KeyForms.h"  // the dispatch table, linked beside the library

namespace quarn_bench {
namespace {

// Registers a text case, named after the flags of this unit where they are
// not the program's.
#if defined(QUARN_BENCH_FLAGS_NAME)
#define QUARN_TEXT_BENCHMARK(f) BENCHMARK(f)->Name(std::string(#f) + "/" QUARN_BENCH_FLAGS_NAME)
#else
#define QUARN_TEXT_BENCHMARK(f) BENCHMARK(f)
#endif

// The literal hyphenated reading: sscanf "%2hx" at each field's start.
bool LiteralFromString(const char* text, unsigned char (&key)[16]) {
  // Offsets of the two digits of each byte, stepping over the hyphens at 8, 13, 18 and 23: byte 3
  // is read at 6, byte 4 at 9.
  static constexpr int kStart[16] = {0, 2, 4, 6, 9, 11, 14, 16, 19, 21, 24, 26, 28, 30, 32, 34};
  for (int i = 0; i < 16; ++i) {
    unsigned short value;
    // The conversion takes at most two digits, so it stops before the next byte, and its h needs
    // an unsigned short to write to. On a failure the bytes already read stay in key.
    if (std::sscanf(text + kStart[i], "%2hx", &value) != 1) return false;
    key[i] = static_cast<unsigned char>(value);
  }
  return true;
}

// The pool's keys in each external form.
struct Texts {
  // Element i of each vector comes from key i of PoolKeys, an order CycleReader relies on when it
  // compares. The text sizes count the terminator, 36 + 1 and 22 + 1, which the zero-terminated
  // readers need.
  std::vector<std::array<char, 37>> hyphenated;
  std::vector<std::array<char, 23>> base64;
  std::vector<std::array<int, 4>> ints;
};
const Texts& PoolTexts() {
  // Built once, on the first call, and kept until the program ends, so the reference stays good.
  // Callers fetch it as an argument of Cycle or CycleReader, before the timed loop begins.
  static const Texts texts = [] {
    Texts t;
    for (const Key16& k : PoolKeys()) {
      char h[37], b[23];
      LiteralToString(k.bytes, h);
      Quarn::KeyToBase64(k.bytes, b);
      // A vector cannot hold plain arrays as elements, so each text is copied, terminator
      // included, into a std::array.
      std::array<char, 37> ha;
      std::array<char, 23> ba;
      std::memcpy(ha.data(), h, 37);
      std::memcpy(ba.data(), b, 23);
      t.hyphenated.push_back(ha);
      t.base64.push_back(ba);
      int ints[4];
      Quarn::KeyToInts(k.bytes, ints);
      t.ints.push_back({ints[0], ints[1], ints[2], ints[3]});
    }
    return t;
  }();
  return texts;
}

// The measured loop of every conversion: `convert` applied to the pool's
// inputs in turn, its result kept from the optimiser (a written text is
// returned as a pointer to it, which makes its bytes observed too). One item
// per conversion.
template <class Input, class Convert>
void Cycle(benchmark::State& state, const std::vector<Input>& inputs, Convert convert) {
  std::size_t i = 0;
  for (auto _ : state) {
    // The mask wraps the running count back to the start of the pool, so inputs must have an
    // element at every position up to kPoolMask.
    benchmark::DoNotOptimize(convert(inputs[i++ & kPoolMask]));
    // Acts as a read of all memory the compiler must assume reachable, so a text whose pointer was
    // just handed over has to be written in each pass, though the next pass overwrites it.
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations());
}

// A reader measured only when it gives the pool's keys back: a benchmark
// that measures a wrong reader is no measurement.
template <class Input, class Read>
void CycleReader(benchmark::State& state, const std::vector<Input>& inputs, Read read,
                 const char* name) {
  const std::vector<Key16>& keys = PoolKeys();
  for (std::size_t i = 0; i < kPool; ++i) {
    // Cleared for each input, so the comparison below has defined bytes even when a reader reports
    // success without writing them.
    unsigned char key[16] = {};
    if (!read(inputs[i], key) || std::memcmp(key, keys[i].bytes, 16) != 0) {
      // SkipWithError only marks the run as failed and does not leave the function, hence the
      // return.
      state.SkipWithError((std::string(name) + " does not read the keys back").c_str());
      return;
    }
  }
  // One buffer serves all timed reads; the comparison with the pool is over by now and costs the
  // loop nothing.
  unsigned char key[16];
  Cycle(state, inputs, [&](const Input& input) { return read(input, key); });
}

void Text_KeyToString(benchmark::State& state) {
  char text[37];
  Cycle(state, PoolKeys(), [&](const Key16& k) {
    Quarn::KeyToString(k.bytes, text);
    return text;
  });
}
QUARN_TEXT_BENCHMARK(Text_KeyToString);

void Text_UuidUnparseLower(benchmark::State& state) {
  char text[37];
  Cycle(state, PoolKeys(), [&](const Key16& k) {
    uuid_unparse_lower(k.bytes, text);
    return text;
  });
}
QUARN_TEXT_BENCHMARK(Text_UuidUnparseLower);

void Text_Sprintf(benchmark::State& state) {
  char text[37];
  Cycle(state, PoolKeys(), [&](const Key16& k) {
    LiteralToString(k.bytes, text);
    return text;
  });
}
QUARN_TEXT_BENCHMARK(Text_Sprintf);

#if defined(QUARN_BENCH_BOOST)
std::vector<boost::uuids::uuid> BoostPool() {
  std::vector<boost::uuids::uuid> pool;
  for (const Key16& k : PoolKeys()) {
    boost::uuids::uuid u;
    std::memcpy(u.data, k.bytes, 16);
    pool.push_back(u);
  }
  return pool;
}

void Text_BoostToString(benchmark::State& state) {
  Cycle(state, BoostPool(), [](const boost::uuids::uuid& u) {
    std::string text = boost::uuids::to_string(u);
    return text[35];
  });
}
QUARN_TEXT_BENCHMARK(Text_BoostToString);

void Text_BoostStringGenerator(benchmark::State& state) {
  boost::uuids::string_generator parse;
  Cycle(state, PoolTexts().hyphenated,
        [&](const std::array<char, 37>& text) { return parse(text.data(), text.data() + 36); });
}
QUARN_TEXT_BENCHMARK(Text_BoostStringGenerator);
#endif

#if defined(QUARN_BENCH_BOOST_PEER)
// The newer Boost.UUID's fixed-size text forms: to_chars into 37 characters
// (36 and a terminator) and from_chars of the 36 characters.
void Text_BoostToChars(benchmark::State& state) {
  char text[37];
  Cycle(state, BoostPool(), [&](const boost::uuids::uuid& u) {
    boost::uuids::to_chars(u, text);
    return text;
  });
}
QUARN_TEXT_BENCHMARK(Text_BoostToChars);

void Text_BoostFromChars(benchmark::State& state) {
  CycleReader(
      state, PoolTexts().hyphenated,
      [](const std::array<char, 37>& text, unsigned char (&key)[16]) {
        boost::uuids::uuid u;
        const bool read = static_cast<bool>(boost::uuids::from_chars(text.data(), text.data() + 36, u));
        std::memcpy(key, u.data, 16);
        return read;
      },
      "Boost from_chars");
}
QUARN_TEXT_BENCHMARK(Text_BoostFromChars);

// from_chars of a zero-terminated text, as KeyFromString takes it: the text
// measured first (std::strlen), then read.
void Text_BoostFromCharsTerminated(benchmark::State& state) {
  CycleReader(
      state, PoolTexts().hyphenated,
      [](const std::array<char, 37>& text, unsigned char (&key)[16]) {
        boost::uuids::uuid u;
        const char* const first = text.data();
        const bool read =
            static_cast<bool>(boost::uuids::from_chars(first, first + std::strlen(first), u));
        std::memcpy(key, u.data, 16);
        return read;
      },
      "Boost from_chars of a terminated text");
}
QUARN_TEXT_BENCHMARK(Text_BoostFromCharsTerminated);
#endif

void Text_KeyFromString(benchmark::State& state) {
  CycleReader(
      state, PoolTexts().hyphenated,
      [](const std::array<char, 37>& text, unsigned char (&key)[16]) {
        return Quarn::KeyFromString(text.data(), key);
      },
      "KeyFromString");
}
QUARN_TEXT_BENCHMARK(Text_KeyFromString);

void Text_UuidParse(benchmark::State& state) {
  uuid_t key;
  Cycle(state, PoolTexts().hyphenated,
        [&](const std::array<char, 37>& text) { return uuid_parse(text.data(), key); });
}
QUARN_TEXT_BENCHMARK(Text_UuidParse);

void Text_Sscanf(benchmark::State& state) {
  unsigned char key[16];
  Cycle(state, PoolTexts().hyphenated,
        [&](const std::array<char, 37>& text) { return LiteralFromString(text.data(), key); });
}
QUARN_TEXT_BENCHMARK(Text_Sscanf);

void Text_KeyToBase64(benchmark::State& state) {
  char text[23];
  Cycle(state, PoolKeys(), [&](const Key16& k) {
    Quarn::KeyToBase64(k.bytes, text);
    return text;
  });
}
QUARN_TEXT_BENCHMARK(Text_KeyToBase64);

void Text_KeyFromBase64(benchmark::State& state) {
  CycleReader(
      state, PoolTexts().base64,
      [](const std::array<char, 23>& text, unsigned char (&key)[16]) {
        return Quarn::KeyFromBase64(text.data(), key);
      },
      "KeyFromBase64");
}
QUARN_TEXT_BENCHMARK(Text_KeyFromBase64);

void Text_KeyToInts(benchmark::State& state) {
  int ints[4];
  Cycle(state, PoolKeys(), [&](const Key16& k) {
    Quarn::KeyToInts(k.bytes, ints);
    return ints;
  });
}
QUARN_TEXT_BENCHMARK(Text_KeyToInts);

void Text_KeyFromInts(benchmark::State& state) {
  unsigned char key[16];
  Cycle(state, PoolTexts().ints,
        [&](const std::array<int, 4>& ints) { return Quarn::KeyFromInts(ints.data(), key); });
}
QUARN_TEXT_BENCHMARK(Text_KeyFromInts);

// Identity::parse of the canonical texts, as a view of their 36 or 22
// characters, in each reading.
template <std::size_t N>
bool ParseInto(const std::array<char, N>& text, Quarn::TextReading reading,
               unsigned char (&key)[16]) {
  const std::optional<Quarn::Identity> id =
      Quarn::Identity::parse(std::string_view(text.data(), N - 1), reading);
  // key is written only when parse gave an identity; on a refusal it keeps its old bytes and the
  // false result ends CycleReader's check.
  if (id) id->key(key);
  return id.has_value();
}

void Text_ParseStrict(benchmark::State& state) {
  CycleReader(
      state, PoolTexts().hyphenated,
      [](const std::array<char, 37>& text, unsigned char (&key)[16]) {
        return ParseInto(text, Quarn::TextReading::Strict, key);
      },
      "parse Strict");
}
QUARN_TEXT_BENCHMARK(Text_ParseStrict);

void Text_ParseLenient(benchmark::State& state) {
  CycleReader(
      state, PoolTexts().hyphenated,
      [](const std::array<char, 37>& text, unsigned char (&key)[16]) {
        return ParseInto(text, Quarn::TextReading::Lenient, key);
      },
      "parse Lenient");
}
QUARN_TEXT_BENCHMARK(Text_ParseLenient);

void Text_ParseBase64Strict(benchmark::State& state) {
  CycleReader(
      state, PoolTexts().base64,
      [](const std::array<char, 23>& text, unsigned char (&key)[16]) {
        return ParseInto(text, Quarn::TextReading::Strict, key);
      },
      "parse Strict of Base64");
}
QUARN_TEXT_BENCHMARK(Text_ParseBase64Strict);

void Text_IdentityFromString(benchmark::State& state) {
  Cycle(state, PoolTexts().hyphenated,
        [](const std::array<char, 37>& text) { return Quarn::Identity(text.data()); });
}
QUARN_TEXT_BENCHMARK(Text_IdentityFromString);

void Text_IdentityFromBase64(benchmark::State& state) {
  Cycle(state, PoolTexts().base64,
        [](const std::array<char, 23>& text) { return Quarn::Identity(text.data()); });
}
QUARN_TEXT_BENCHMARK(Text_IdentityFromBase64);

#if !defined(QUARN_BENCH_FLAGS_NAME)
// ---------------------------------------------------------------------------
// Each row of the dispatch table that this processor runs, its four
// operations on the batches above, named Text_Row_<operation>/<row>. The
// readings are the public ones (a zero-terminated text, as KeyFromString and
// KeyFromBase64 read it).

void RowToString(benchmark::State& state, const Quarn::internal::KeyFormFunctions* row) {
  char text[37];
  Cycle(state, PoolKeys(), [&](const Key16& k) {
    // The call goes to this row's own function and not through KeyToString, so a row is measured
    // whichever one the library itself would use.
    row->writeHyphenated(k.bytes, text);
    return text;
  });
}

void RowFromString(benchmark::State& state, const Quarn::internal::KeyFormFunctions* row) {
  CycleReader(
      state, PoolTexts().hyphenated,
      [row](const std::array<char, 37>& text, unsigned char (&key)[16]) {
        // CycleReader checks each row's reader too. Its error text is the same for all rows; the
        // benchmark's name tells which one failed.
        return row->readTerminatedHyphenated(text.data(), key);
      },
      "the row's hyphenated reading");
}

void RowToBase64(benchmark::State& state, const Quarn::internal::KeyFormFunctions* row) {
  char text[23];
  Cycle(state, PoolKeys(), [&](const Key16& k) {
    row->writeBase64(k.bytes, text);
    return text;
  });
}

void RowFromBase64(benchmark::State& state, const Quarn::internal::KeyFormFunctions* row) {
  CycleReader(
      state, PoolTexts().base64,
      [row](const std::array<char, 23>& text, unsigned char (&key)[16]) {
        return row->readTerminatedBase64(text.data(), key);
      },
      "the row's Base64 reading");
}

[[maybe_unused]] const bool rowsRegistered = [] {
  using Quarn::internal::kKeyFormImplementations;
  const struct {
    const char* name;
    void (*run)(benchmark::State&, const Quarn::internal::KeyFormFunctions*);
  } operations[] = {{"Text_Row_KeyToString/", RowToString},
                    {"Text_Row_KeyFromString/", RowFromString},
                    {"Text_Row_KeyToBase64/", RowToBase64},
                    {"Text_Row_KeyFromBase64/", RowFromBase64}};
  for (const auto& operation : operations) {
    for (std::size_t i = 0; i < Quarn::internal::kKeyFormImplementationCount; ++i) {
      const Quarn::internal::KeyFormImplementation& row = *kKeyFormImplementations[i];
      if (!row.supported()) continue;
      benchmark::RegisterBenchmark((std::string(operation.name) + row.name).c_str(),
                                   operation.run, &row.functions);
    }
  }
  return true;
}();

// ---------------------------------------------------------------------------
// Comparisons: each element against the one seven places on.

template <class Element, class Compare>
void ComparePairs(benchmark::State& state, const std::vector<Element>& elements,
                  Compare compare) {
  std::size_t i = 0;
  for (auto _ : state) {
    // The partner's position is seven times this one, wrapped by the mask: 1 meets 7, 2 meets 14,
    // and 0 meets itself. As 7 is odd, a pool whose size is a power of two has each element as
    // partner once per pass.
    const std::size_t at = i++ & kPoolMask;
    benchmark::DoNotOptimize(compare(elements[at], elements[(at * 7) & kPoolMask]));
  }
  state.SetItemsProcessed(state.iterations());
}

// Built from the pool in its own order, so the Identity rows and the Key16 row compare the same
// pairs.
std::vector<Quarn::Identity> PoolIdentities() {
  std::vector<Quarn::Identity> ids;
  for (const Key16& k : PoolKeys()) ids.emplace_back(k.bytes);
  return ids;
}

void Identity_Equal(benchmark::State& state) {
  ComparePairs(state, PoolIdentities(),
               [](const Quarn::Identity& a, const Quarn::Identity& b) { return a == b; });
}
BENCHMARK(Identity_Equal);

void Identity_Less(benchmark::State& state) {
  ComparePairs(state, PoolIdentities(),
               [](const Quarn::Identity& a, const Quarn::Identity& b) { return a < b; });
}
BENCHMARK(Identity_Less);

// The baseline for Identity_Less: the comparator that the plain maps of these benchmarks order
// their keys with.
void Key16_MemcmpLess(benchmark::State& state) { ComparePairs(state, PoolKeys(), MemcmpLess()); }
BENCHMARK(Key16_MemcmpLess);

// The hash of std::unordered_set<Identity>, one key at a time.
void Identity_Hash(benchmark::State& state) {
  const std::vector<Quarn::Identity> ids = PoolIdentities();
  const std::hash<Quarn::Identity> hash;
  std::size_t i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(hash(ids[i++ & kPoolMask]));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(Identity_Hash);
#endif  // !QUARN_BENCH_FLAGS_NAME

}  // namespace
}  // namespace quarn_bench
