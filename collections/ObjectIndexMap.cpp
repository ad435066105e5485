// ObjectIndexMap: a one-to-one pairing of 64-bit indices and identities,
// kept as two inverse maps.

#include "Quarn/Collections.h"
#include "collections/PooledTrees.h"

namespace Quarn {

using IndexOfIdentity = internal::PooledMap<Identity, std::uint64_t>;
using IdentityOfIndex = internal::PooledMap<std::uint64_t, Identity>;

// Invariant: `indexOf` and `identityOf` are exact inverses.
struct ObjectIndexMap::Contents {
  Contents()
      : indexOf(IndexOfIdentity::allocator_type(&indexPool)),
        identityOf(IdentityOfIndex::allocator_type(&identityPool)) {}
  Contents(const Contents& other)
      : indexOf(internal::Announced(indexPool, other.indexOf), IndexOfIdentity::allocator_type(&indexPool)),
        identityOf(internal::Announced(identityPool, other.identityOf),
                   IdentityOfIndex::allocator_type(&identityPool)) {}
  Contents& operator=(const Contents&) = delete;

  // The position of `index` in `identityOf`, and whether it is paired there.
  IdentityOfIndex::iterator Seek(std::uint64_t index, bool& paired) {
    const auto at = identityOf.lower_bound(index);
    paired = at != identityOf.end() && at->first == index;
    return at;
  }

  // Stores the pair (index, identity), where `indexAt` is what Seek gave for
  // an unpaired `index`; false when `identity` is paired already. All or
  // nothing: on std::bad_alloc both maps are unchanged.
  bool StoreAt(IdentityOfIndex::iterator indexAt, std::uint64_t index, const Identity& identity) {
    const auto identityAt = indexOf.lower_bound(identity);
    if (identityAt != indexOf.end() && !(identity < identityAt->first)) return false;
    // Both positions are known, so the hinted insertions search no further.
    const auto stored = identityOf.emplace_hint(indexAt, index, identity);
    try {
      indexOf.emplace_hint(identityAt, identity, index);
    } catch (...) {
      identityOf.erase(stored);
      throw;
    }
    return true;
  }

  // One pool per tree: the pools outlive the trees.
  internal::NodePool indexPool;
  internal::NodePool identityPool;
  IndexOfIdentity indexOf;
  IdentityOfIndex identityOf;
};

ObjectIndexMap::ObjectIndexMap() : contents_(new Contents) {}

ObjectIndexMap::~ObjectIndexMap() { delete contents_; }

bool ObjectIndexMap::add(std::uint64_t index, const Identity& identity) {
  bool paired;
  const auto at = contents_->Seek(index, paired);
  return !paired && contents_->StoreAt(at, index, identity);
}

Identity ObjectIndexMap::identity(std::uint64_t index) const {
  if (index == 0) return Identity(NullKey);
  Contents& c = *contents_;
  bool paired;
  const auto at = c.Seek(index, paired);
  if (paired) return at->second;
  // A fresh identity is new to this process, so it is unpaired unless a
  // caller paired that very key by hand; then the next one is taken.
  for (;;) {
    const Identity fresh;
    if (c.StoreAt(at, index, fresh)) return fresh;
  }
}

bool ObjectIndexMap::index(const Identity& identity, std::uint64_t& index) const {
  const IndexOfIdentity& indexOf = contents_->indexOf;
  const auto at = indexOf.find(identity);
  if (at == indexOf.end()) return false;
  index = at->second;
  return true;
}

void ObjectIndexMap::clear() {
  // The new state is built whole before the old one is released.
  Contents* fresh = new Contents;
  try {
    bool paired;
    fresh->StoreAt(fresh->Seek(0, paired), 0, Identity(NullKey));
  } catch (...) {
    delete fresh;
    throw;
  }
  delete contents_;
  contents_ = fresh;
}

ObjectIndexMap& ObjectIndexMap::operator=(const ObjectIndexMap& other) {
  if (this != &other) internal::ReplaceWithCopy(contents_, *other.contents_);
  return *this;
}

}  // namespace Quarn
