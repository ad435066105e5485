// The walks that the benchmark (List_Walk) and quarn-walk-timing both time:
// every member of an IdentityList read into a local key, the first byte of
// each summed, and the same sum over a plain std::set of the same keys.

#ifndef QUARN_BENCH_WALKS_H_
#define QUARN_BENCH_WALKS_H_

#include "PlainKey.h"  // PlainSet
#include "Quarn/Collections.h"

namespace quarn_bench {

inline unsigned WalkIdentityList(const Quarn::IdentityList& list) {
  unsigned sum = 0;
  unsigned char key[16];
  for (Quarn::ConstSetIterator<Quarn::Identity> it = list.begin(), end = list.end(); it != end;
       ++it) {
    it->key(key);
    sum += key[0];
  }
  return sum;
}

inline unsigned WalkPlainSet(const PlainSet& set) {
  unsigned sum = 0;
  for (const Key16& k : set) sum += k.bytes[0];
  return sum;
}

}  // namespace quarn_bench

#endif  // QUARN_BENCH_WALKS_H_
