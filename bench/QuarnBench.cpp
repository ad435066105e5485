// Quarn.Base's hot operations beside libuuid, Boost.UUID and plain
// standard-library baselines, in one run. bench/report.py turns the JSON
// output into the ratio table of docs/performance.md; the benchmark names
// below are what it looks for.
//
// Every operation cycles through a pool of different keys or texts so that
// neither the compiler nor the branch predictor sees one value over and over.
// Container benchmarks report one item per member handled, so
// items_per_second gives the time per add, lookup, removal or step; building
// benchmarks also report the heap bytes per member that the program's own
// allocation counter saw (requested, and what malloc really set aside).

#include <benchmark/benchmark.h>
#include <time.h>       // clock_gettime
#include <uuid/uuid.h>  // the libuuid peer

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iomanip>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#if defined(QUARN_BENCH_BOOST)
#include <boost/uuid/random_generator.hpp>
#include <boost/uuid/string_generator.hpp>
#include <boost/uuid/uuid.hpp>
#include <boost/uuid/uuid_io.hpp>
#endif

#include "HeapCounter.h"
#include "Quarn/Base.h"

namespace {

// Declared but never defined, because it serves just as the template argument that selects the
// ObjectMapAccess specialization below. It lives in an unnamed namespace, so the specialization
// belongs to this program's benchmark alone and cannot collide with one made elsewhere.
struct BenchTag;

}  // namespace

// The benchmark's way to bind and find objects in an ObjectMap.
template <>
class Quarn::ObjectMapAccess<BenchTag> {
 public:
  static void bind(Quarn::ObjectMap& map, const Quarn::Identity& id, Quarn::Object* object) {
    map.add2(id, object);
  }
  static Quarn::Object* find(const Quarn::ObjectMap& map, const Quarn::Identity& id) {
    // Starts out null, so a lookup that leaves it untouched returns null. The find of
    // QuarnObjectMap relies on that to tell a miss from a hit.
    Quarn::Object* object = nullptr;
    map.findObject(id, object);
    return object;
  }
};

namespace {

using Access = Quarn::ObjectMapAccess<BenchTag>;
using quarn_bench::HeapCount;
using quarn_bench::HeapCounter;

// ---------------------------------------------------------------------------
// Inputs

// A plain 16-byte key, the baselines' element, ordered with memcmp.
struct Key16 {
  unsigned char bytes[16];
};
// Orders keys byte by byte as unsigned values, first byte most significant, so 0x7f sorts before
// 0x80. Two keys neither of which is less than the other are equal in all 16 bytes, which the
// plain maps use as their test for a duplicate.
struct MemcmpLess {
  bool operator()(const Key16& a, const Key16& b) const {
    return std::memcmp(a.bytes, b.bytes, 16) < 0;
  }
};
using PlainSet = std::set<Key16, MemcmpLess>;

// The size must stay a power of two, since the benchmarks wrap their counters with a mask instead
// of a division.
constexpr std::size_t kPool = 4096;  // a power of two
// All low bits set, so `i++ & kPoolMask` runs through the pool and starts again: 4095 gives 4095,
// 4096 gives 0 and 4097 gives 1.
constexpr std::size_t kPoolMask = kPool - 1;

// `count` distinct random keys shaped like fresh ones (version 1, RFC 4122
// variant), from a fixed seed so that every run sees the same keys.
std::vector<Key16> MakeKeys(std::size_t count, std::uint64_t seed) {
  std::mt19937_64 engine(seed);
  // Holds what was already drawn. A repeated key is not appended and does not count towards
  // `count`, so the loop simply draws again until there are enough distinct ones.
  std::set<Key16, MemcmpLess> seen;
  std::vector<Key16> keys;
  keys.reserve(count);
  while (keys.size() < count) {
    Key16 k;
    // Two 64-bit draws fill the 16 bytes in host byte order. The declarators are evaluated left to
    // right, so the key sequence for one seed is fixed on a given platform.
    const std::uint64_t a = engine(), b = engine();
    std::memcpy(k.bytes, &a, 8);
    std::memcpy(k.bytes + 8, &b, 8);
    // The high half of byte 6 carries the version and is forced to 1, while the low half stays
    // random: 0xab becomes 0x0b, then 0x1b.
    k.bytes[6] = static_cast<unsigned char>((k.bytes[6] & 0x0f) | 0x10);
    // The top two bits of byte 8 carry the variant and are forced to binary 10, so the byte ends
    // up between 0x80 and 0xbf: 0xff becomes 0x3f, then 0xbf.
    k.bytes[8] = static_cast<unsigned char>((k.bytes[8] & 0x3f) | 0x80);
    if (seen.insert(k).second) keys.push_back(k);
  }
  return keys;
}

// Built on the first call and kept until the program ends, so the references handed out stay valid
// and repeated benchmark runs do not pay for generation again.
const std::vector<Key16>& PoolKeys() {
  static const std::vector<Key16> keys = MakeKeys(kPool, 1);
  return keys;
}

// `count` distinct keys and, separately, the same keys in another order.
struct KeySet {
  // In the order of generation, which is random and not sorted. Both identity vectors are built
  // position by position from the key vectors: identities[i] has the bytes of keys[i], and
  // shuffledIdentities[i] those of shuffled[i]. That gives the library and the baseline the same
  // members in the same order.
  std::vector<Key16> keys;
  std::vector<Key16> shuffled;
  std::vector<Quarn::Identity> identities;
  std::vector<Quarn::Identity> shuffledIdentities;
};

// Makes the key set for one size on first request and reuses it afterwards. A std::map does not
// move its entries, and the KeySet sits behind a pointer as well, so returned references survive
// later calls with other sizes. The cache is filled without a lock, so it must be called from one
// thread at a time; the benchmarks that use it run single-threaded.
const KeySet& Keys(std::size_t count) {
  static std::map<std::size_t, std::unique_ptr<KeySet>> cache;
  std::unique_ptr<KeySet>& entry = cache[count];
  if (!entry) {
    entry.reset(new KeySet);
    // The seeds depend on the count, so the sets of 1000 and of 1000000 members are unrelated
    // sequences, and neither repeats the pool, which uses seed 1.
    entry->keys = MakeKeys(count, 2 + count);
    entry->shuffled = entry->keys;
    std::shuffle(entry->shuffled.begin(), entry->shuffled.end(), std::mt19937_64(3 + count));
    for (const Key16& k : entry->keys) entry->identities.emplace_back(k.bytes);
    for (const Key16& k : entry->shuffled) entry->shuffledIdentities.emplace_back(k.bytes);
  }
  return *entry;
}

// ---------------------------------------------------------------------------
// Generation

void Gen_Identity(benchmark::State& state) {
  // A default-constructed Identity is a fresh key, so the constructor is the whole of the measured
  // work. DoNotOptimize keeps the compiler from dropping the unused object.
  for (auto _ : state) {
    Quarn::Identity id;
    benchmark::DoNotOptimize(id);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(Gen_Identity);

// The cost of one call where timestamps are not the limit. Keys carry
// 100-ns timestamps that rise strictly and may run at most 1024 units ahead
// of the clock, so sustained generation is capped at one key per 100 ns
// (Gen_Identity shows that cap). Here each batch of 256 keys is followed, off
// the clock, by a wait for the clock to pass the last key's timestamp.
void Gen_IdentityBurst(benchmark::State& state) {
  constexpr int kBatch = 256;
  for (auto _ : state) {
    for (int i = 0; i < kBatch; ++i) {
      Quarn::Identity id;
      benchmark::DoNotOptimize(id);
    }
    state.PauseTiming();
    timespec start, now;
    clock_gettime(CLOCK_REALTIME, &start);
    // Waits until 256 * 100 + 2000 = 27600 ns have passed since the batch ended, which covers the
    // 25600 ns of timestamps a batch can use, plus a margin. The nanosecond difference may be
    // negative across a second boundary, and the seconds term makes up for it: from 5.999999000 to
    // 6.000026700 gives 1000000000 - 999972300 = 27700, which ends the wait.
    do {
      clock_gettime(CLOCK_REALTIME, &now);
    } while ((now.tv_sec - start.tv_sec) * 1000000000L + (now.tv_nsec - start.tv_nsec) <
             kBatch * 100L + 2000);
    state.ResumeTiming();
  }
  // One iteration of the outer loop makes a whole batch, so the items are multiplied by the batch
  // size to keep the reported rate per key.
  state.SetItemsProcessed(state.iterations() * kBatch);
}
BENCHMARK(Gen_IdentityBurst);

// The price of one bare clock read, as a yardstick for the time-based generators.
void Gen_ClockGettime(benchmark::State& state) {
  for (auto _ : state) {
    timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    benchmark::DoNotOptimize(ts);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(Gen_ClockGettime);

// libuuid's time-based generator, the peer closest in kind because it also builds version 1 keys
// from the clock.
void Gen_UuidGenerateTime(benchmark::State& state) {
  for (auto _ : state) {
    uuid_t u;
    uuid_generate_time(u);
    benchmark::DoNotOptimize(u);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(Gen_UuidGenerateTime);

#if defined(QUARN_BENCH_BOOST)
void Gen_BoostRandom(benchmark::State& state) {
  // Constructed outside the loop, so that setting up the generator is not charged to the keys it
  // makes.
  boost::uuids::random_generator generate;
  for (auto _ : state) {
    boost::uuids::uuid u = generate();
    benchmark::DoNotOptimize(u);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(Gen_BoostRandom);
#endif

// The keys every thread of one run of Gen_IdentityThreads made; the last
// thread to finish checks that they are all distinct.
struct KeyCollection {
  std::mutex mutex;
  std::vector<Key16> keys;
  // Counts the threads that have handed in their keys. It has to be back at zero before the next
  // run starts, because the collection outlives a single run.
  int finished = 0;
};
KeyCollection& Collected() {
  static KeyCollection collection;
  return collection;
}

// Fresh identities on 1, 4 and 8 threads at once. Each thread keeps its keys
// (a 16-byte store per key, in the measured loop at every thread count) and
// the run fails when any two keys of all threads are equal.
void Gen_IdentityThreads(benchmark::State& state) {
  std::vector<Key16> mine;
  // Room for 1048576 keys per thread is set aside before timing starts, so that growing the vector
  // does not disturb the loop until a thread makes more than that.
  mine.reserve(1 << 20);
  for (auto _ : state) {
    Quarn::Identity id;
    Key16 k;
    id.key(k.bytes);
    mine.push_back(k);
  }
  state.SetItemsProcessed(state.iterations());

  // From here on the timer has stopped, so merging, sorting and checking cost the measurement
  // nothing. The lock lets threads append one after another, and the one that brings `finished` up
  // to the thread count knows that all the others have already handed in their keys.
  KeyCollection& all = Collected();
  std::lock_guard<std::mutex> hold(all.mutex);
  all.keys.insert(all.keys.end(), mine.begin(), mine.end());
  double duplicates = 0;
  if (++all.finished == state.threads()) {
    // Sorting puts equal keys next to each other, which std::unique needs because it compares
    // neighbours only.
    std::sort(all.keys.begin(), all.keys.end(), MemcmpLess());
    const auto equal = [](const Key16& a, const Key16& b) {
      return std::memcmp(a.bytes, b.bytes, 16) == 0;
    };
    const auto last = std::unique(all.keys.begin(), all.keys.end(), equal);
    // std::unique moves the distinct keys to the front and leaves the vector's size alone, so the
    // distance from its result to the end is the number of surplus keys. Sorted keys A, A, B give
    // 1. The size reported as keys_checked therefore still counts all keys.
    duplicates = static_cast<double>(all.keys.end() - last);
    state.counters["keys_checked"] = static_cast<double>(all.keys.size());
    // Empties the shared collection and returns its memory, since the benchmark library calls this
    // function again for other iteration and thread counts, and leftover keys or a stale count
    // would spoil the next check.
    all.keys.clear();
    all.keys.shrink_to_fit();
    all.finished = 0;
    if (duplicates > 0) state.SkipWithError("generated keys are not all distinct");
  }
  // Counters of the threads are added up by the benchmark library. All threads but the last one
  // report 0 here, so the sum is the last thread's result.
  state.counters["duplicates"] = duplicates;
}
// Rates are based on wall-clock time, because the cap on generation is a matter of elapsed time
// and not of the CPU time that the threads use together.
BENCHMARK(Gen_IdentityThreads)->Threads(1)->Threads(4)->Threads(8)->UseRealTime();

// ---------------------------------------------------------------------------
// Text forms

// The literal hyphenated formatting: sprintf with the two-digit format.
void LiteralToString(const unsigned char* k, char (&text)[37]) {
  // The result is 32 hex digits and 4 hyphens plus the terminator, exactly the 37 characters of
  // the array. The digits are lowercase.
  std::snprintf(text, sizeof text,
                "%2.2x%2.2x%2.2x%2.2x-%2.2x%2.2x-%2.2x%2.2x-%2.2x%2.2x-"
                "%2.2x%2.2x%2.2x%2.2x%2.2x%2.2x",
                k[0], k[1], k[2], k[3], k[4], k[5], k[6], k[7], k[8], k[9], k[10], k[11], k[12],
                k[13], k[14], k[15]);
}

// The literal hyphenated reading: sscanf "%2hx" at each field's start.
bool LiteralFromString(const char* text, unsigned char (&key)[16]) {
  // Offsets of the 16 byte fields. They step over the hyphens at positions 8, 13, 18 and 23, whose
  // characters are not looked at.
  static constexpr int kStart[16] = {0, 2, 4, 6, 9, 11, 14, 16, 19, 21, 24, 26, 28, 30, 32, 34};
  for (int i = 0; i < 16; ++i) {
    unsigned short value;
    // Reads at most two hex digits. A field without one ends the reading with false, and the bytes
    // before it have by then been stored in `key`.
    if (std::sscanf(text + kStart[i], "%2hx", &value) != 1) return false;
    key[i] = static_cast<unsigned char>(value);
  }
  return true;
}

// The pool's keys in their three text or number forms. Entry i of each vector belongs to
// PoolKeys()[i], which ReadsPoolKeys depends on. The sizes include the terminator: 36 + 1
// characters hyphenated and 22 + 1 in base64.
struct Texts {
  std::vector<std::array<char, 37>> hyphenated;
  std::vector<std::array<char, 23>> base64;
  std::vector<std::array<int, 4>> ints;
};
const Texts& PoolTexts() {
  static const Texts texts = [] {
    Texts t;
    for (const Key16& k : PoolKeys()) {
      char h[37], b[23];
      // The hyphenated text comes from the literal formatter and not from the library, so checking
      // KeyFromString against it is independent of KeyToString. The base64 text is written by the
      // library itself, so that check is a round trip.
      LiteralToString(k.bytes, h);
      Quarn::KeyToBase64(k.bytes, b);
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

// Checks once that a reader gives the pool's keys back; a benchmark that
// measures a wrong reader is no measurement.
template <class Read>
bool ReadsPoolKeys(Read read) {
  const std::vector<Key16>& keys = PoolKeys();
  const Texts& texts = PoolTexts();
  for (std::size_t i = 0; i < kPool; ++i) {
    // Cleared for each key, so a reader that reports success without writing anything is caught:
    // byte 6 of a pool key always has the bit 0x10 set, and so no pool key is all zero.
    unsigned char key[16] = {};
    if (!read(i, texts, key) || std::memcmp(key, keys[i].bytes, 16) != 0) return false;
  }
  return true;
}

void Text_KeyToString(benchmark::State& state) {
  const std::vector<Key16>& keys = PoolKeys();
  std::size_t i = 0;
  char text[37];
  for (auto _ : state) {
    Quarn::KeyToString(keys[i++ & kPoolMask].bytes, text);
    // DoNotOptimize makes the buffer count as used and ClobberMemory makes its bytes really get
    // written. Without them the compiler could drop a conversion whose text nobody reads. The
    // other text benchmarks do the same.
    benchmark::DoNotOptimize(text);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(Text_KeyToString);

void Text_UuidUnparseLower(benchmark::State& state) {
  const std::vector<Key16>& keys = PoolKeys();
  std::size_t i = 0;
  char text[37];
  for (auto _ : state) {
    uuid_unparse_lower(keys[i++ & kPoolMask].bytes, text);
    benchmark::DoNotOptimize(text);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(Text_UuidUnparseLower);

void Text_Sprintf(benchmark::State& state) {
  const std::vector<Key16>& keys = PoolKeys();
  std::size_t i = 0;
  char text[37];
  for (auto _ : state) {
    LiteralToString(keys[i++ & kPoolMask].bytes, text);
    benchmark::DoNotOptimize(text);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(Text_Sprintf);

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
  const std::vector<boost::uuids::uuid> pool = BoostPool();
  std::size_t i = 0;
  for (auto _ : state) {
    // Returns a std::string of 36 characters, so building and releasing that string is part of the
    // measured time, unlike in the benchmarks that write into a fixed buffer.
    std::string text = boost::uuids::to_string(pool[i++ & kPoolMask]);
    benchmark::DoNotOptimize(text.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(Text_BoostToString);

void Text_BoostStringGenerator(benchmark::State& state) {
  const Texts& texts = PoolTexts();
  boost::uuids::string_generator parse;
  std::size_t i = 0;
  for (auto _ : state) {
    const char* text = texts.hyphenated[i++ & kPoolMask].data();
    // The end pointer leaves out the terminator, as the generator takes a range of exactly the 36
    // characters.
    boost::uuids::uuid u = parse(text, text + 36);
    benchmark::DoNotOptimize(u);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(Text_BoostStringGenerator);
#endif

void Text_KeyFromString(benchmark::State& state) {
  const Texts& texts = PoolTexts();
  // Runs once per call, before the timed loop, and stops the benchmark with an error if any of the
  // 4096 keys comes back changed.
  if (!ReadsPoolKeys([](std::size_t i, const Texts& t, unsigned char (&key)[16]) {
        return Quarn::KeyFromString(t.hyphenated[i].data(), key);
      })) {
    state.SkipWithError("KeyFromString does not read the keys back");
    return;
  }
  std::size_t i = 0;
  unsigned char key[16];
  for (auto _ : state) {
    benchmark::DoNotOptimize(Quarn::KeyFromString(texts.hyphenated[i++ & kPoolMask].data(), key));
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(Text_KeyFromString);

void Text_UuidParse(benchmark::State& state) {
  const Texts& texts = PoolTexts();
  std::size_t i = 0;
  uuid_t key;
  for (auto _ : state) {
    benchmark::DoNotOptimize(uuid_parse(texts.hyphenated[i++ & kPoolMask].data(), key));
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(Text_UuidParse);

void Text_Sscanf(benchmark::State& state) {
  const Texts& texts = PoolTexts();
  std::size_t i = 0;
  unsigned char key[16];
  for (auto _ : state) {
    benchmark::DoNotOptimize(LiteralFromString(texts.hyphenated[i++ & kPoolMask].data(), key));
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(Text_Sscanf);

void Text_KeyToBase64(benchmark::State& state) {
  const std::vector<Key16>& keys = PoolKeys();
  std::size_t i = 0;
  char text[23];
  for (auto _ : state) {
    Quarn::KeyToBase64(keys[i++ & kPoolMask].bytes, text);
    benchmark::DoNotOptimize(text);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(Text_KeyToBase64);

void Text_KeyFromBase64(benchmark::State& state) {
  const Texts& texts = PoolTexts();
  if (!ReadsPoolKeys([](std::size_t i, const Texts& t, unsigned char (&key)[16]) {
        return Quarn::KeyFromBase64(t.base64[i].data(), key);
      })) {
    state.SkipWithError("KeyFromBase64 does not read the keys back");
    return;
  }
  std::size_t i = 0;
  unsigned char key[16];
  for (auto _ : state) {
    benchmark::DoNotOptimize(Quarn::KeyFromBase64(texts.base64[i++ & kPoolMask].data(), key));
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(Text_KeyFromBase64);

void Text_KeyToInts(benchmark::State& state) {
  const std::vector<Key16>& keys = PoolKeys();
  std::size_t i = 0;
  int ints[4];
  for (auto _ : state) {
    Quarn::KeyToInts(keys[i++ & kPoolMask].bytes, ints);
    benchmark::DoNotOptimize(ints);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(Text_KeyToInts);

void Text_KeyFromInts(benchmark::State& state) {
  const Texts& texts = PoolTexts();
  std::size_t i = 0;
  unsigned char key[16];
  for (auto _ : state) {
    benchmark::DoNotOptimize(Quarn::KeyFromInts(texts.ints[i++ & kPoolMask].data(), key));
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(Text_KeyFromInts);

void Text_IdentityFromString(benchmark::State& state) {
  const Texts& texts = PoolTexts();
  std::size_t i = 0;
  for (auto _ : state) {
    // Parsing and construction together. The same constructor call with a character pointer is
    // used for the base64 form below, so the difference between the two benchmarks is the text
    // they are given.
    Quarn::Identity id(texts.hyphenated[i++ & kPoolMask].data());
    benchmark::DoNotOptimize(id);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(Text_IdentityFromString);

void Text_IdentityFromBase64(benchmark::State& state) {
  const Texts& texts = PoolTexts();
  std::size_t i = 0;
  for (auto _ : state) {
    Quarn::Identity id(texts.base64[i++ & kPoolMask].data());
    benchmark::DoNotOptimize(id);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(Text_IdentityFromBase64);

std::vector<Quarn::Identity> PoolIdentities() {
  std::vector<Quarn::Identity> ids;
  for (const Key16& k : PoolKeys()) ids.emplace_back(k.bytes);
  return ids;
}

void Identity_Equal(benchmark::State& state) {
  const std::vector<Quarn::Identity> ids = PoolIdentities();
  std::size_t i = 0;
  for (auto _ : state) {
    const std::size_t at = i++ & kPoolMask;
    // Multiplying by the odd number 7 and masking pairs each position with a different partner
    // spread over the pool: 1000 is compared with 7000 & 4095 = 2904. Only positions 0 and 2048
    // meet themselves, so nearly all comparisons are between unequal keys. Identity_Less and
    // Key16_MemcmpLess use the same pairs.
    benchmark::DoNotOptimize(ids[at] == ids[(at * 7) & kPoolMask]);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(Identity_Equal);

void Identity_Less(benchmark::State& state) {
  const std::vector<Quarn::Identity> ids = PoolIdentities();
  std::size_t i = 0;
  for (auto _ : state) {
    const std::size_t at = i++ & kPoolMask;
    benchmark::DoNotOptimize(ids[at] < ids[(at * 7) & kPoolMask]);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(Identity_Less);

void Key16_MemcmpLess(benchmark::State& state) {
  const std::vector<Key16>& keys = PoolKeys();
  std::size_t i = 0;
  for (auto _ : state) {
    const std::size_t at = i++ & kPoolMask;
    benchmark::DoNotOptimize(MemcmpLess()(keys[at], keys[(at * 7) & kPoolMask]));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(Key16_MemcmpLess);

// ---------------------------------------------------------------------------
// Containers

void SetMemoryCounters(benchmark::State& state, const HeapCount& count, std::size_t members) {
  const double n = static_cast<double>(members);
  // Plain averages over the members, so 48000 bytes for 1000 members show as 48. The container
  // object itself is included, which hardly matters at these sizes. `members` must not be zero.
  state.counters["heap_B_per_member"] = static_cast<double>(count.requested) / n;
  state.counters["usable_B_per_member"] = static_cast<double>(count.usable) / n;
}

// The size given by QUARN_SIZES at registration, so it can be called only for benchmarks
// registered with an argument.
std::size_t Members(const benchmark::State& state) {
  return static_cast<std::size_t>(state.range(0));
}

// Builds a fresh container per iteration with `fill` (its release is not
// timed); the first build's heap use is reported per member. One item per
// member.
template <class Container, class Fill>
void MeasureBuilds(benchmark::State& state, std::size_t n, Fill fill) {
  bool counted = false;
  for (auto _ : state) {
    // Created before the container, so that the container's own allocation is counted along with
    // those made while filling it, and stopped before the release, which would otherwise fall into
    // the counted span.
    HeapCounter counter;
    std::unique_ptr<Container> container(new Container);
    fill(*container);
    const HeapCount count = counter.Stop();
    if (!counted) SetMemoryCounters(state, count, n);
    counted = true;
    state.PauseTiming();
    // Released while the timer is paused, since tearing down a million nodes would otherwise be
    // charged to the adds.
    container.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(n));
}

// Calls `lookup(i)` for i = 0, 1, ..., n-1, 0, ...; one item per call.
template <class Lookup>
void MeasureLookups(benchmark::State& state, std::size_t n, Lookup lookup) {
  // `n` must be at least 1. The counter is compared after it is incremented, so with 0 it would
  // never wrap and would run past the caller's probes. Wrapping by comparison instead of a mask
  // allows sizes that are not powers of two, such as 1000.
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(lookup(i));
    if (++i == n) i = 0;
  }
  state.SetItemsProcessed(state.iterations());
}

// Each container is exercised by one adapter, so that the library's and the
// baseline's benchmarks run the very same loops.
struct QuarnList {
  // Owned by the adapter: create() here is matched by destroy() in the destructor. Copying is
  // deleted because two adapters with the same pointer would destroy the list twice.
  Quarn::IdentityList* list = Quarn::IdentityList::create();
  QuarnList() = default;
  QuarnList(const QuarnList&) = delete;
  QuarnList& operator=(const QuarnList&) = delete;
  ~QuarnList() { list->destroy(); }
  // Ordered and Shuffled hand each adapter the keys in its own element type, which lets the
  // benchmark templates loop with `const auto&` and stay the same for both containers. Ordered
  // means the order of generation, not sorted order.
  static const std::vector<Quarn::Identity>& Ordered(const KeySet& k) { return k.identities; }
  static const std::vector<Quarn::Identity>& Shuffled(const KeySet& k) {
    return k.shuffledIdentities;
  }
  bool add(const Quarn::Identity& id) { return list->add(id); }
  bool contains(const Quarn::Identity& id) const { return list->contains(id); }
  bool remove(const Quarn::Identity& id) { return list->remove(id); }
  // Reads each member and adds up its first byte, so that the walk cannot be optimized away and
  // really touches the members. The sum stays small: a million members add at most 255000000,
  // which fits in 32 bits. PlainList does the same sum.
  unsigned walk() const {
    unsigned sum = 0;
    unsigned char key[16];
    for (Quarn::ConstSetIterator<Quarn::Identity> it = list->begin(), end = list->end(); it != end;
         ++it) {
      it->key(key);
      sum += key[0];
    }
    return sum;
  }
};

struct PlainList {
  PlainSet set;
  static const std::vector<Key16>& Ordered(const KeySet& k) { return k.keys; }
  static const std::vector<Key16>& Shuffled(const KeySet& k) { return k.shuffled; }
  // False for a key that is already present, in which case the set is unchanged.
  bool add(const Key16& k) { return set.insert(k).second; }
  bool contains(const Key16& k) const { return set.find(k) != set.end(); }
  bool remove(const Key16& k) { return set.erase(k) != 0; }
  unsigned walk() const {
    unsigned sum = 0;
    for (const Key16& k : set) sum += k.bytes[0];
    return sum;
  }
};

// Builds the set from `count` members in random order; one item per add.
template <class List>
void List_Add(benchmark::State& state) {
  const std::size_t n = Members(state);
  const KeySet& keys = Keys(n);
  MeasureBuilds<List>(state, n, [&keys](List& list) {
    for (const auto& k : List::Shuffled(keys)) benchmark::DoNotOptimize(list.add(k));
  });
}

// Looks up members in random order; one item per lookup.
template <class List>
void List_Contains(benchmark::State& state) {
  const std::size_t n = Members(state);
  const KeySet& keys = Keys(n);
  List list;
  for (const auto& k : List::Ordered(keys)) list.add(k);
  const auto& probes = List::Shuffled(keys);
  // The probes are the members themselves in another order, so all lookups are hits. What is
  // measured is the search for present members, not for absent ones.
  MeasureLookups(state, n, [&](std::size_t i) { return list.contains(probes[i]); });
}

// Removes every member in random order; one item per removal.
template <class List>
void List_Remove(benchmark::State& state) {
  const std::size_t n = Members(state);
  const KeySet& keys = Keys(n);
  for (auto _ : state) {
    // Removal empties the list, so each iteration needs a freshly filled one. Filling and
    // releasing happen with the timer paused, which leaves the n removals as the timed work.
    state.PauseTiming();
    std::unique_ptr<List> list(new List);
    for (const auto& k : List::Ordered(keys)) list->add(k);
    state.ResumeTiming();
    for (const auto& k : List::Shuffled(keys)) benchmark::DoNotOptimize(list->remove(k));
    state.PauseTiming();
    list.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(n));
}

// Walks every member in order, reading each; one item per member.
template <class List>
void List_Walk(benchmark::State& state) {
  const std::size_t n = Members(state);
  const KeySet& keys = Keys(n);
  List list;
  for (const auto& k : List::Shuffled(keys)) list.add(k);
  for (auto _ : state) benchmark::DoNotOptimize(list.walk());
  // One iteration walks the whole list, hence n items for each.
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(n));
}

// Written after a BENCHMARK_TEMPLATE, whose expansion yields a benchmark pointer that the settings
// are chained to. Each benchmark runs with 1000 and with 1000000 members. The microseconds are per
// iteration: a whole build, walk or round of removals for some, a single lookup for others.
#define QUARN_SIZES ->Arg(1000)->Arg(1000000)->Unit(benchmark::kMicrosecond)

BENCHMARK_TEMPLATE(List_Add, QuarnList) QUARN_SIZES;
BENCHMARK_TEMPLATE(List_Add, PlainList) QUARN_SIZES;
BENCHMARK_TEMPLATE(List_Contains, QuarnList) QUARN_SIZES;
BENCHMARK_TEMPLATE(List_Contains, PlainList) QUARN_SIZES;
BENCHMARK_TEMPLATE(List_Remove, QuarnList) QUARN_SIZES;
BENCHMARK_TEMPLATE(List_Remove, PlainList) QUARN_SIZES;
BENCHMARK_TEMPLATE(List_Walk, QuarnList) QUARN_SIZES;
BENCHMARK_TEMPLATE(List_Walk, PlainList) QUARN_SIZES;

// Morphism beside std::map of plain keys.
struct QuarnMorphism {
  Quarn::Morphism* map = Quarn::Morphism::create();
  QuarnMorphism() = default;
  QuarnMorphism(const QuarnMorphism&) = delete;
  QuarnMorphism& operator=(const QuarnMorphism&) = delete;
  ~QuarnMorphism() { map->destroy(); }
  static const std::vector<Quarn::Identity>& Keys(const KeySet& k) { return k.identities; }
  static const std::vector<Quarn::Identity>& Shuffled(const KeySet& k) {
    return k.shuffledIdentities;
  }
  bool add(const Quarn::Identity& key, const Quarn::Identity& value) { return map->add(key, value); }
  // A missing key is recognized by the null identity that comes back, where std::map has its end
  // iterator.
  bool find(const Quarn::Identity& key) const { return !map->find(key).isNull(); }
};

struct PlainMorphism {
  std::map<Key16, Key16, MemcmpLess> map;
  static const std::vector<Key16>& Keys(const KeySet& k) { return k.keys; }
  static const std::vector<Key16>& Shuffled(const KeySet& k) { return k.shuffled; }
  bool add(const Key16& key, const Key16& value) { return map.emplace(key, value).second; }
  bool find(const Key16& key) const {
    const auto at = map.find(key);
    return at != map.end();
  }
};

// Maps every member to the next one of the pool, in random order.
template <class Map>
void Morphism_Add(benchmark::State& state) {
  const std::size_t n = Members(state);
  const KeySet& keys = Keys(n);
  const auto& from = Map::Shuffled(keys);
  const auto& to = Map::Keys(keys);
  MeasureBuilds<Map>(state, n, [&](Map& map) {
    // The i-th key in shuffled order is mapped to the i-th key in generation order, so each member
    // appears once as a key and once as a value, and no add meets a key that is already mapped.
    for (std::size_t i = 0; i < n; ++i) benchmark::DoNotOptimize(map.add(from[i], to[i]));
  });
}

template <class Map>
void Morphism_Find(benchmark::State& state) {
  const std::size_t n = Members(state);
  const KeySet& keys = Keys(n);
  Map map;
  // Built the other way round from Morphism_Add, with the generation order as keys. The probes are
  // then the same members shuffled, so all of them are found.
  for (std::size_t i = 0; i < n; ++i) map.add(Map::Keys(keys)[i], Map::Shuffled(keys)[i]);
  const auto& probes = Map::Shuffled(keys);
  MeasureLookups(state, n, [&](std::size_t i) { return map.find(probes[i]); });
}

BENCHMARK_TEMPLATE(Morphism_Add, QuarnMorphism) QUARN_SIZES;
BENCHMARK_TEMPLATE(Morphism_Add, PlainMorphism) QUARN_SIZES;
BENCHMARK_TEMPLATE(Morphism_Find, QuarnMorphism) QUARN_SIZES;
BENCHMARK_TEMPLATE(Morphism_Find, PlainMorphism) QUARN_SIZES;

// IndexMap beside std::map numbering plain keys.
struct QuarnIndexMap {
  Quarn::IndexMap map;
  static const std::vector<Quarn::Identity>& Keys(const KeySet& k) { return k.identities; }
  static const std::vector<Quarn::Identity>& Shuffled(const KeySet& k) {
    return k.shuffledIdentities;
  }
  std::uint64_t index(const Quarn::Identity& id) const {
    // Required by the call but not looked at. Whether the requests are new or known is settled by
    // the benchmark: IndexMap_New asks for each member once in an empty map, while IndexMap_Known
    // numbers all of them beforehand.
    bool isNew;
    return map.index(id, isNew);
  }
};

struct PlainIndexMap {
  // Mutable because index() is const, to match the library's interface, and yet inserts keys that
  // it has not seen.
  mutable std::map<Key16, std::uint64_t, MemcmpLess> map;
  mutable std::uint64_t last = 0;
  static const std::vector<Key16>& Keys(const KeySet& k) { return k.keys; }
  static const std::vector<Key16>& Shuffled(const KeySet& k) { return k.shuffled; }
  std::uint64_t index(const Key16& k) const {
    // One search both finds and inserts. The number offered is used only if the key is new, and
    // only then does `last` move on. A first key gets 1 and a second gets 2; asking for the first
    // again returns 1 and leaves `last` at 2.
    const auto entry = map.try_emplace(k, last + 1);
    if (entry.second) last = entry.first->second;
    return entry.first->second;
  }
};

// Numbers every member once (all new); one item per member.
template <class Map>
void IndexMap_New(benchmark::State& state) {
  const std::size_t n = Members(state);
  const KeySet& keys = Keys(n);
  MeasureBuilds<Map>(state, n, [&keys](Map& map) {
    for (const auto& k : Map::Shuffled(keys)) benchmark::DoNotOptimize(map.index(k));
  });
}

// Asks the number of members already numbered; one item per request.
template <class Map>
void IndexMap_Known(benchmark::State& state) {
  const std::size_t n = Members(state);
  const KeySet& keys = Keys(n);
  Map map;
  for (const auto& k : Map::Keys(keys)) map.index(k);
  const auto& probes = Map::Shuffled(keys);
  MeasureLookups(state, n, [&](std::size_t i) { return map.index(probes[i]); });
}

BENCHMARK_TEMPLATE(IndexMap_New, QuarnIndexMap) QUARN_SIZES;
BENCHMARK_TEMPLATE(IndexMap_New, PlainIndexMap) QUARN_SIZES;
BENCHMARK_TEMPLATE(IndexMap_Known, QuarnIndexMap) QUARN_SIZES;
BENCHMARK_TEMPLATE(IndexMap_Known, PlainIndexMap) QUARN_SIZES;

// ObjectIndexMap beside two inverse std::maps.
struct QuarnObjectIndexMap {
  Quarn::ObjectIndexMap map;
  static const std::vector<Quarn::Identity>& Keys(const KeySet& k) { return k.identities; }
  bool add(std::uint64_t index, const Quarn::Identity& id) { return map.add(index, id); }
  bool index(const Quarn::Identity& id, std::uint64_t& index) const { return map.index(id, index); }
  // An index without a member yields the null identity, which counts as not found.
  bool identity(std::uint64_t index) const { return !map.identity(index).isNull(); }
};

// The two maps are kept inverse to each other: a pair is in both or in neither, no index has two
// keys and no key has two indices.
struct PlainObjectIndexMap {
  std::map<Key16, std::uint64_t, MemcmpLess> indexOf;
  std::map<std::uint64_t, Key16> identityOf;
  static const std::vector<Key16>& Keys(const KeySet& k) { return k.keys; }
  bool add(std::uint64_t index, const Key16& k) {
    // Both searches come before either insertion, so a refused pair leaves both maps as they were.
    // With the pair (5, A) stored, adding (5, B) fails at the first test and adding (6, A) at the
    // second.
    const auto at = identityOf.lower_bound(index);
    if (at != identityOf.end() && at->first == index) return false;
    const auto kat = indexOf.lower_bound(k);
    if (kat != indexOf.end() && !MemcmpLess()(k, kat->first)) return false;
    // The positions found above serve as hints, which saves a second search in each tree. They are
    // still valid because nothing has been inserted in between.
    identityOf.emplace_hint(at, index, k);
    indexOf.emplace_hint(kat, k, index);
    return true;
  }
  bool index(const Key16& k, std::uint64_t& index) const {
    const auto at = indexOf.find(k);
    if (at == indexOf.end()) return false;
    index = at->second;
    return true;
  }
  bool identity(std::uint64_t index) const { return identityOf.find(index) != identityOf.end(); }
};

// Random indices for the members, the same for both maps.
const std::vector<std::uint64_t>& Indices(std::size_t n) {
  static std::map<std::size_t, std::vector<std::uint64_t>> cache;
  std::vector<std::uint64_t>& indices = cache[n];
  // An empty vector marks a size not yet built. The result is a permutation of 1 to n without
  // repeats, so index 0 does not occur, and the fixed seed gives both maps the same one.
  if (indices.empty()) {
    for (std::size_t i = 0; i < n; ++i) indices.push_back(i + 1);
    std::shuffle(indices.begin(), indices.end(), std::mt19937_64(5));
  }
  return indices;
}

template <class Map>
void ObjectIndexMap_Add(benchmark::State& state) {
  const std::size_t n = Members(state);
  const auto& ids = Map::Keys(Keys(n));
  const std::vector<std::uint64_t>& indices = Indices(n);
  MeasureBuilds<Map>(state, n, [&](Map& map) {
    for (std::size_t i = 0; i < n; ++i) benchmark::DoNotOptimize(map.add(indices[i], ids[i]));
  });
}

// A map of n pairs for the lookups.
template <class Map>
std::unique_ptr<Map> FilledIndexMap(std::size_t n) {
  // Pairs ids[i] with indices[i], both free of duplicates, so all n adds succeed and the lookups
  // that follow are hits. The caller owns the map.
  const auto& ids = Map::Keys(Keys(n));
  const std::vector<std::uint64_t>& indices = Indices(n);
  std::unique_ptr<Map> map(new Map);
  for (std::size_t i = 0; i < n; ++i) map->add(indices[i], ids[i]);
  return map;
}

template <class Map>
void ObjectIndexMap_Index(benchmark::State& state) {
  const std::size_t n = Members(state);
  const auto& ids = Map::Keys(Keys(n));
  const std::unique_ptr<Map> map = FilledIndexMap<Map>(n);
  std::uint64_t index = 0;
  // The step 7919 is a prime that divides neither 1000 nor 1000000, so one round visits each
  // position exactly once, away from the order of insertion. For n = 1000 the first positions are
  // 0, 919 and 838. A size that is a multiple of 7919 would keep hitting the same few members.
  MeasureLookups(state, n, [&](std::size_t i) { return map->index(ids[(i * 7919) % n], index); });
}

template <class Map>
void ObjectIndexMap_Identity(benchmark::State& state) {
  const std::size_t n = Members(state);
  const std::vector<std::uint64_t>& indices = Indices(n);
  const std::unique_ptr<Map> map = FilledIndexMap<Map>(n);
  MeasureLookups(state, n, [&](std::size_t i) { return map->identity(indices[(i * 7919) % n]); });
}

BENCHMARK_TEMPLATE(ObjectIndexMap_Add, QuarnObjectIndexMap) QUARN_SIZES;
BENCHMARK_TEMPLATE(ObjectIndexMap_Add, PlainObjectIndexMap) QUARN_SIZES;
BENCHMARK_TEMPLATE(ObjectIndexMap_Index, QuarnObjectIndexMap) QUARN_SIZES;
BENCHMARK_TEMPLATE(ObjectIndexMap_Index, PlainObjectIndexMap) QUARN_SIZES;
BENCHMARK_TEMPLATE(ObjectIndexMap_Identity, QuarnObjectIndexMap) QUARN_SIZES;
BENCHMARK_TEMPLATE(ObjectIndexMap_Identity, PlainObjectIndexMap) QUARN_SIZES;

// ObjectMap beside std::map from plain key to object plus std::set of
// objects, the two trees the registry keeps.
class BenchObject : public Quarn::Object {
 public:
  explicit BenchObject(const Quarn::Identity& id) : Quarn::Object(id) {}
  Quarn::ObjectType objectType() const override { return Quarn::ObjectType(1); }
};

// Creates the objects for one size once and owns them until the program ends. The maps under test
// store bare pointers to them, so a map can be dropped and rebuilt without touching the objects.
// They follow the shuffled order of the identities.
const std::vector<std::unique_ptr<BenchObject>>& Objects(std::size_t n) {
  static std::map<std::size_t, std::vector<std::unique_ptr<BenchObject>>> cache;
  std::vector<std::unique_ptr<BenchObject>>& objects = cache[n];
  if (objects.empty()) {
    for (const Quarn::Identity& id : Keys(n).shuffledIdentities) {
      objects.emplace_back(new BenchObject(id));
    }
  }
  return objects;
}

struct QuarnObjectMap {
  Quarn::ObjectMap* map = Quarn::ObjectMap::create();
  QuarnObjectMap() = default;
  QuarnObjectMap(const QuarnObjectMap&) = delete;
  QuarnObjectMap& operator=(const QuarnObjectMap&) = delete;
  ~QuarnObjectMap() { map->destroy(); }
  void bind(const BenchObject* object) {
    // The cast is allowed because the objects were created non-const; the pointer became const
    // only through this function's parameter.
    Access::bind(*map, object->id(), const_cast<BenchObject*>(object));
  }
  bool find(const BenchObject* object) const {
    return Access::find(*map, object->id()) != nullptr;
  }
  bool merge(QuarnObjectMap& other) { return map->merge(other.map, true); }
};

struct PlainObjectMap {
  std::map<Key16, Quarn::Object*, MemcmpLess> identities;
  std::set<Quarn::Object*> objects;
  // Copies the key out of the object on each bind and find, so this copy is part of the baseline's
  // measured time.
  static Key16 KeyOf(const BenchObject* object) {
    Key16 k;
    object->id().key(k.bytes);
    return k;
  }
  void bind(const BenchObject* object) {
    Quarn::Object* o = const_cast<BenchObject*>(object);
    // Keeps the first object bound to a key and ignores later ones for the same key. In these
    // benchmarks each object has its own key, so that case does not arise.
    identities.try_emplace(KeyOf(object), o);
    objects.insert(o);
  }
  bool find(const BenchObject* object) const {
    const auto at = identities.find(KeyOf(object));
    return at != identities.end() && at->second != nullptr;
  }
  bool merge(PlainObjectMap& other) {
    // The first pass only looks for conflicts, so a refused merge changes neither map. The same
    // key bound to the same object on both sides is no conflict; bound to two different objects it
    // is.
    for (const auto& binding : other.identities) {
      const auto at = identities.find(binding.first);
      if (at != identities.end() && at->second != binding.second) return false;
    }
    for (const auto& binding : other.identities) identities.insert(binding);
    for (Quarn::Object* o : other.objects) objects.insert(o);
    // A successful merge leaves the source empty, and emptying it is part of the timed work.
    other.identities.clear();
    other.objects.clear();
    return true;
  }
};

template <class Map>
void ObjectMap_Bind(benchmark::State& state) {
  const std::size_t n = Members(state);
  const auto& objects = Objects(n);
  MeasureBuilds<Map>(state, n, [&objects](Map& map) {
    for (const auto& object : objects) map.bind(object.get());
  });
}

template <class Map>
void ObjectMap_Find(benchmark::State& state) {
  const std::size_t n = Members(state);
  const auto& objects = Objects(n);
  Map map;
  for (const auto& object : objects) map.bind(object.get());
  // Strides through the objects with the step 7919, as the index map lookups do, so that they are
  // not asked for in the order they were bound.
  MeasureLookups(state, n, [&](std::size_t i) { return map.find(objects[(i * 7919) % n].get()); });
}

// Merges a registry of the odd members into one of the even members (the
// conflict check on); one item per member of the result.
template <class Map>
void ObjectMap_Merge(benchmark::State& state) {
  const std::size_t n = Members(state);
  const auto& objects = Objects(n);
  for (auto _ : state) {
    state.PauseTiming();
    std::unique_ptr<Map> into(new Map), from(new Map);
    // Objects at even positions go into one registry and those at odd positions into the other,
    // 500 each for n = 1000. The two share no key, so the conflict check runs to its end without
    // finding anything and the merge succeeds.
    for (std::size_t i = 0; i < n; ++i) (i % 2 == 0 ? into : from)->bind(objects[i].get());
    state.ResumeTiming();
    benchmark::DoNotOptimize(into->merge(*from));
    state.PauseTiming();
    into.reset();
    from.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(n));
}

BENCHMARK_TEMPLATE(ObjectMap_Bind, QuarnObjectMap) QUARN_SIZES;
BENCHMARK_TEMPLATE(ObjectMap_Bind, PlainObjectMap) QUARN_SIZES;
BENCHMARK_TEMPLATE(ObjectMap_Find, QuarnObjectMap) QUARN_SIZES;
BENCHMARK_TEMPLATE(ObjectMap_Find, PlainObjectMap) QUARN_SIZES;
BENCHMARK_TEMPLATE(ObjectMap_Merge, QuarnObjectMap) QUARN_SIZES;
BENCHMARK_TEMPLATE(ObjectMap_Merge, PlainObjectMap) QUARN_SIZES;

// ---------------------------------------------------------------------------
// The report

constexpr std::size_t kDumpBindings = 100000;

// Keeps the length of each report, and the text of the first one for the
// comparison with the literal report.
struct Sink : Quarn::IPrintStream {
  std::size_t length = 0;
  bool keep = false;
  std::string kept;
  void print(const char* text) override {
    // Replaces the earlier length and text rather than adding to them, so the comparison in
    // Dump_ObjectMap holds only as long as a report arrives in a single print call.
    length = std::strlen(text);
    if (keep) kept = text;
  }
};

// The same report formatted literally: a text stream with std::hex and
// std::setw for the addresses and sprintf for the hyphenated form.
std::string LiteralReport(const Quarn::ObjectMap* handle,
                          const std::map<Key16, Quarn::Object*, MemcmpLess>& bindings) {
  std::ostringstream out;
  // Writes a pointer as 16 uppercase hex digits with leading zeros, so 0x7f00 becomes
  // 0000000000007F00. It then resets base, fill and case, since these stick to the stream and the
  // object count that follows would otherwise come out in hex.
  const auto address = [&out](const void* p) {
    out << std::uppercase << std::hex << std::setfill('0') << std::setw(16)
        << static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(p)) << std::dec
        << std::setfill(' ') << std::nouppercase;
  };
  const std::string rule(80, '=');
  out << rule << '\n' << "ObjectMap: ";
  address(handle);
  out << '\n' << rule << "\n\n" << "No. of objects = " << bindings.size() << '\n';
  for (const auto& binding : bindings) {
    char base64[23];
    char hyphenated[37];
    Quarn::KeyToBase64(binding.first.bytes, base64);
    LiteralToString(binding.first.bytes, hyphenated);
    // A row is 22 + 1 + 36 + 4 + 16 characters and a line end, 80 bytes in all, so 100000 bindings
    // make a report of about 8 MB. The rows come in the key order of MemcmpLess, which the
    // library's report has to match for the comparison to succeed.
    out << base64 << ' ' << hyphenated << " -> ";
    address(binding.second);
    out << '\n';
  }
  return out.str();
}

// The same objects bound in the library's registry and in a plain map, so that both reports can be
// made from identical content, including the object addresses.
struct DumpFixture {
  QuarnObjectMap registry;
  std::map<Key16, Quarn::Object*, MemcmpLess> bindings;
  DumpFixture() {
    for (const auto& object : Objects(kDumpBindings)) {
      registry.bind(object.get());
      bindings.emplace(PlainObjectMap::KeyOf(object.get()), object.get());
    }
  }
};
DumpFixture& Dump() {
  // Its constructor calls Objects(), whose cache is therefore complete before the fixture is.
  // Statics are destroyed in reverse order, so the registry goes away before the objects it points
  // to.
  static DumpFixture fixture;
  return fixture;
}

void Dump_ObjectMap(benchmark::State& state) {
  DumpFixture& fixture = Dump();
  Sink sink;
  sink.keep = true;
  fixture.registry.map->dump(sink);
  // Compares the full text once, outside the timed loop. The registry's own address is passed as
  // the handle because it appears in the heading of both reports.
  if (sink.kept != LiteralReport(fixture.registry.map, fixture.bindings)) {
    state.SkipWithError("dump differs from the literal report");
    return;
  }
  // Copying about 8 MB per report into the sink would distort the timing, so from here on the sink
  // takes only the length.
  sink.keep = false;
  for (auto _ : state) {
    fixture.registry.map->dump(sink);
    benchmark::DoNotOptimize(sink.length);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(kDumpBindings));
  // Uses the length of the last report. The registry does not change between iterations, so all
  // reports are equally long.
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(sink.length));
}
BENCHMARK(Dump_ObjectMap)->Unit(benchmark::kMillisecond);

void Dump_Ostringstream(benchmark::State& state) {
  DumpFixture& fixture = Dump();
  Sink sink;
  for (auto _ : state) {
    const std::string report = LiteralReport(fixture.registry.map, fixture.bindings);
    // Goes through the same sink, so that both benchmarks include one pass over the finished text
    // to measure its length.
    sink.print(report.c_str());
    benchmark::DoNotOptimize(sink.length);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(kDumpBindings));
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(sink.length));
}
BENCHMARK(Dump_Ostringstream)->Unit(benchmark::kMillisecond);

}  // namespace

// Expands to main(), which runs the registered benchmarks as the command line selects them. It
// must stay outside the unnamed namespace, where it would not be the program's entry point.
BENCHMARK_MAIN();
