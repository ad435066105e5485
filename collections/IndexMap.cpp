// IndexMap: numbers identities 1, 2, 3, ... in order of first appearance.

#include "Quarn/Collections.h"
#include "collections/PooledTrees.h"

namespace Quarn {

using NumberMap = internal::PooledMap<Identity, std::uint64_t>;

// Invariant: the stored numbers are exactly 1 to `last`, each once.
struct IndexMap::Contents {
  Contents() : numbers(NumberMap::allocator_type(&pool)) {}
  Contents(const Contents& other)
      : numbers(internal::Announced(pool, other.numbers), NumberMap::allocator_type(&pool)),
        last(other.last) {}
  Contents& operator=(const Contents&) = delete;

  internal::NodePool pool;  // outlives `numbers`, whose nodes it holds
  NumberMap numbers;
  std::uint64_t last = 0;  // the last number handed out
};

IndexMap::IndexMap() : contents_(new Contents) {}

IndexMap::~IndexMap() { delete contents_; }

std::uint64_t IndexMap::index(const Identity& identity, bool& isNew) const {
  Contents& c = *contents_;
  // One lookup; the count moves only once the entry is stored.
  const auto entry = c.numbers.try_emplace(identity, c.last + 1);
  if (entry.second) c.last = entry.first->second;
  isNew = entry.second;
  return entry.first->second;
}

IndexMap& IndexMap::operator=(const IndexMap& other) {
  if (this != &other) internal::ReplaceWithCopy(contents_, *other.contents_);
  return *this;
}

}  // namespace Quarn
