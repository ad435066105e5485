// The walk of an IdentityList beside the walk of a plain std::set of the same
// keys, timed without Google Benchmark, so that it builds with any standard
// library (the installed Google Benchmark is built for libstdc++ alone):
//
//   quarn-walk-timing [ROUNDS [MEMBERS...]]   (default 21, 1000 1000000)
//
// For each count of members it times ROUNDS turns of each walk, alternating
// the two, and prints the median time per member of each and their ratio,
// then the fastest turn of each and theirs (less moved by other work on the
// same processor). Pin it to one CPU (taskset -c 13) and run it a few times:
// the figures move with the machine's load.
//
// Both walks are List_Walk's in CollectionsBench.cpp (Walks.h). Unlike
// there, both containers are built in fresh memory, one after the other, so
// that the set's nodes lie in the order they were added, as the list's slabs
// hold theirs.

#include <algorithm>  // std::shuffle, std::sort, std::unique, std::nth_element
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>  // std::strtoul
#include <cstring>  // std::memcpy
#include <random>   // std::mt19937_64, fixed seeds
#include <vector>

#include "PlainKey.h"  // Key16, MemcmpLess, PlainSet
#include "Quarn/Collections.h"
#include "Walks.h"

namespace {

using quarn_bench::Key16;
using quarn_bench::MemcmpLess;
using quarn_bench::PlainSet;

// `count` distinct random keys in random order, the same in every run. No
// set is made and freed on the way, so that both containers' nodes come from
// fresh memory in the order they are added.
std::vector<Key16> ShuffledKeys(std::size_t count) {
  std::mt19937_64 engine(2 + count);
  std::vector<Key16> keys;
  keys.reserve(count);
  const MemcmpLess less;
  const auto same = [&less](const Key16& a, const Key16& b) { return !less(a, b) && !less(b, a); };
  while (keys.size() < count) {
    while (keys.size() < count) {
      Key16 k;
      const std::uint64_t a = engine(), b = engine();
      std::memcpy(k.bytes, &a, 8);
      std::memcpy(k.bytes + 8, &b, 8);
      keys.push_back(k);
    }
    std::sort(keys.begin(), keys.end(), less);
    keys.erase(std::unique(keys.begin(), keys.end(), same), keys.end());
  }
  std::shuffle(keys.begin(), keys.end(), std::mt19937_64(3 + count));
  return keys;
}

// Keeps a result the compiler would otherwise drop.
template <class T>
void Keep(T value) {
  asm volatile("" : : "r"(value) : "memory");
}

// Out of line, so that each turn runs the same code.
__attribute__((noinline)) unsigned WalkList(const Quarn::IdentityList& list) {
  return quarn_bench::WalkIdentityList(list);
}
__attribute__((noinline)) unsigned WalkSet(const PlainSet& set) {
  return quarn_bench::WalkPlainSet(set);
}

// Nanoseconds per member of `turns` walks.
template <class Walk>
double Time(Walk walk, std::size_t members, std::size_t turns) {
  const auto start = std::chrono::steady_clock::now();
  for (std::size_t i = 0; i < turns; ++i) Keep(walk());
  const std::chrono::duration<double, std::nano> took = std::chrono::steady_clock::now() - start;
  return took.count() / static_cast<double>(turns * members);
}

double Median(std::vector<double> v) {
  std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2), v.end());
  return v[v.size() / 2];
}

void Measure(std::size_t members, std::size_t rounds) {
  const std::vector<Key16> keys = ShuffledKeys(members);
  Quarn::Owned<Quarn::IdentityList> list(Quarn::IdentityList::create());
  PlainSet set;
  // One container after the other, so that neither's nodes lie between the
  // other's.
  for (const Key16& k : keys) list->add(Quarn::Identity(k.bytes));
  for (const Key16& k : keys) set.insert(k);
  if (WalkList(*list) != WalkSet(set)) {
    std::fprintf(stderr, "the two walks disagree at %zu members\n", members);
    std::exit(1);
  }
  // Four million members a turn of each (25 ms at 1,000 members, half a
  // second at 1,000,000).
  const std::size_t turns = members >= 4000000 ? 1 : 4000000 / members;
  std::vector<double> listTimes, setTimes;
  for (int warm = 0; warm < 3; ++warm) {
    Time([&] { return WalkList(*list); }, members, turns);
    Time([&] { return WalkSet(set); }, members, turns);
  }
  for (std::size_t r = 0; r < rounds; ++r) {
    listTimes.push_back(Time([&] { return WalkList(*list); }, members, turns));
    setTimes.push_back(Time([&] { return WalkSet(set); }, members, turns));
  }
  const double listNs = Median(listTimes), setNs = Median(setTimes);
  const double listMin = *std::min_element(listTimes.begin(), listTimes.end());
  const double setMin = *std::min_element(setTimes.begin(), setTimes.end());
  std::printf("walk-%-9zu list %8.3f ns  std::set %8.3f ns  ratio %.3f  (fastest: %.3f / %.3f = %.3f)\n",
              members, listNs, setNs, listNs / setNs, listMin, setMin, listMin / setMin);
}

}  // namespace

int main(int argc, char** argv) {
  const std::size_t rounds = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 21;
  std::vector<std::size_t> counts;
  for (int i = 2; i < argc; ++i) counts.push_back(std::strtoul(argv[i], nullptr, 10));
  if (counts.empty()) counts = {1000, 1000000};
  if (rounds == 0 || std::find(counts.begin(), counts.end(), 0) != counts.end()) {
    std::fprintf(stderr, "usage: quarn-walk-timing [ROUNDS [MEMBERS...]]  (each above 0)\n");
    return 2;
  }
#if defined(_LIBCPP_VERSION)
  std::printf("libc++ %d\n", _LIBCPP_VERSION);
#elif defined(__GLIBCXX__)
  std::printf("libstdc++ %d\n", __GLIBCXX__);
#endif
  for (const std::size_t members : counts) Measure(members, rounds);
  return 0;
}
