// Internal helpers shared by the identity-keyed containers: the node pool,
// the pool-backed map type and the copy-and-swap replacement of a
// container's contents.

#ifndef QUARN_COLLECTIONS_POOLEDTREES_H_
#define QUARN_COLLECTIONS_POOLEDTREES_H_

#include <functional>
#include <map>
#include <utility>

#include "Quarn/Collections.h"
#include "collections/NodePool.h"

namespace Quarn {
namespace internal {

// An ordered map whose nodes come from a container's NodePool.
template <class K, class V>
using PooledMap = std::map<K, V, std::less<K>, PoolAllocator<std::pair<const K, V>>>;

// Returns `tree` after telling `pool` that a copy of it is about to be made
// there, so that the copy's nodes go into slabs just large enough for them.
template <class Tree>
const Tree& Announced(NodePool& pool, const Tree& tree) {
  pool.Expect(tree.size());
  return tree;
}

// Makes `*contents` a deep copy of `source`: the copy is built first (it may
// throw std::bad_alloc, leaving `*contents` as it was), then it takes the old
// contents' place and the old contents are released. Safe when `source` is
// `**contents`.
template <class Contents>
void ReplaceWithCopy(Contents*& contents, const Contents& source) {
  Contents* fresh = new Contents(source);
  delete contents;
  contents = fresh;
}

}  // namespace internal
}  // namespace Quarn

#endif  // QUARN_COLLECTIONS_POOLEDTREES_H_
