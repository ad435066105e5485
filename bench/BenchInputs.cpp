// The shared inputs of the benchmark program.

#include "BenchInputs.h"

#include <algorithm>  // std::shuffle
#include <cstdio>     // std::snprintf
#include <map>        // the per-count cache of key sets
#include <random>     // std::mt19937_64, fixed seeds

namespace quarn_bench {
namespace {

// `count` distinct random keys shaped like fresh ones, from `seed`.
std::vector<Key16> MakeKeys(std::size_t count, std::uint64_t seed) {
  std::mt19937_64 engine(seed);
  PlainSet seen;
  std::vector<Key16> keys;
  keys.reserve(count);
  while (keys.size() < count) {
    Key16 k;
    const std::uint64_t a = engine(), b = engine();
    std::memcpy(k.bytes, &a, 8);
    std::memcpy(k.bytes + 8, &b, 8);
    // Byte 6 keeps its low half and gets 1 as its high half, byte 8 keeps six bits and gets 10 on
    // top: 0xab becomes 0x1b, 0xff becomes 0xbf. This comes before the insert, so distinctness is
    // judged on the finished key.
    k.bytes[6] = static_cast<unsigned char>((k.bytes[6] & 0x0f) | 0x10);
    k.bytes[8] = static_cast<unsigned char>((k.bytes[8] & 0x3f) | 0x80);
    // A repeated key is left out and the loop draws again, so the result has exactly `count`
    // entries, in drawing order and not sorted.
    if (seen.insert(k).second) keys.push_back(k);
  }
  return keys;
}

}  // namespace

const std::vector<Key16>& PoolKeys() {
  static const std::vector<Key16> keys = MakeKeys(kPool, 1);
  return keys;
}

const KeySet& Keys(std::size_t count) {
  static std::map<std::size_t, std::unique_ptr<KeySet>> cache;
  // A count seen for the first time gets a null entry here, filled below. The set lives on the
  // heap, so references handed out earlier stay valid as other counts are added.
  std::unique_ptr<KeySet>& entry = cache[count];
  if (!entry) {
    entry.reset(new KeySet);
    entry->keys = MakeKeys(count, 2 + count);
    entry->shuffled = entry->keys;
    std::shuffle(entry->shuffled.begin(), entry->shuffled.end(), std::mt19937_64(3 + count));
    // Both loops keep positions: identities[i] is built from keys[i], shuffledIdentities[i] from
    // shuffled[i].
    for (const Key16& k : entry->keys) entry->identities.emplace_back(k.bytes);
    for (const Key16& k : entry->shuffled) entry->shuffledIdentities.emplace_back(k.bytes);
  }
  return *entry;
}

void LiteralToString(const unsigned char* k, char (&text)[37]) {
  // 32 digits, four hyphens and the closing null fill the 37 bytes exactly.
  std::snprintf(text, sizeof text,
                "%2.2x%2.2x%2.2x%2.2x-%2.2x%2.2x-%2.2x%2.2x-%2.2x%2.2x-"
                "%2.2x%2.2x%2.2x%2.2x%2.2x%2.2x",
                k[0], k[1], k[2], k[3], k[4], k[5], k[6], k[7], k[8], k[9], k[10], k[11], k[12],
                k[13], k[14], k[15]);
}

void SetMemoryCounters(benchmark::State& state, const HeapCount& count, std::size_t members) {
  const double n = static_cast<double>(members);
  state.counters["heap_B_per_member"] = static_cast<double>(count.requested) / n;
  state.counters["usable_B_per_member"] = static_cast<double>(count.usable) / n;
}

}  // namespace quarn_bench
