// The baselines' element: a plain 16-byte key, ordered with memcmp, and the
// std::set of them. Needs nothing of Google Benchmark, so that the programs
// built without it (WalkTiming.cpp) share it too.

#ifndef QUARN_BENCH_PLAINKEY_H_
#define QUARN_BENCH_PLAINKEY_H_

#include <cstring>  // std::memcmp, the baselines' order
#include <set>      // std::set, the plain baseline

namespace quarn_bench {

struct Key16 {
  unsigned char bytes[16];
};
struct MemcmpLess {
  bool operator()(const Key16& a, const Key16& b) const {
    return std::memcmp(a.bytes, b.bytes, 16) < 0;
  }
};
using PlainSet = std::set<Key16, MemcmpLess>;

}  // namespace quarn_bench

#endif  // QUARN_BENCH_PLAINKEY_H_
