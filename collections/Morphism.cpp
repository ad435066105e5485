// Morphism: a map from key identities to value identities, with the keys also
// kept in an ordered set so that handles can walk them.

#include "Quarn/Collections.h"
#include "collections/PooledTrees.h"

namespace Quarn {

using KeySet = internal::OrderedSet<Identity>::type;
using EntryMap = internal::PooledMap<Identity, Identity>;

// Invariant: `keys` holds exactly the keys of `entries`.
struct Morphism::Contents {
  Contents() : keys(KeySet::allocator_type(&keyPool)), entries(EntryMap::allocator_type(&entryPool)) {}
  Contents(const Contents& other)
      : keys(internal::Announced(keyPool, other.keys), KeySet::allocator_type(&keyPool)),
        entries(internal::Announced(entryPool, other.entries), EntryMap::allocator_type(&entryPool)) {}
  Contents& operator=(const Contents&) = delete;

  // The two trees have nodes of different sizes, so each has its own pool;
  // the pools outlive the trees.
  internal::NodePool keyPool;
  internal::NodePool entryPool;
  KeySet keys;
  EntryMap entries;
};

Morphism* Morphism::create() { return new Morphism; }

Morphism::Morphism() : contents_(new Contents) {}

Morphism::~Morphism() { delete contents_; }

void Morphism::destroy() { delete this; }

bool Morphism::add(const Identity& key, const Identity& value) {
  Contents& c = *contents_;
  const auto inserted = c.keys.insert(key);
  if (!inserted.second) return false;
  try {
    c.entries.emplace(key, value);
  } catch (...) {
    c.keys.erase(inserted.first);  // all or nothing
    throw;
  }
  return true;
}

Identity Morphism::find(const Identity& key) const {
  const EntryMap& entries = contents_->entries;
  const auto at = entries.find(key);
  return at == entries.end() ? Identity(NullKey) : at->second;
}

bool Morphism::remove(const Identity& key) {
  Contents& c = *contents_;
  const auto entry = c.entries.find(key);
  if (entry == c.entries.end()) return false;
  c.keys.erase(c.keys.find(key));
  c.entries.erase(entry);
  return true;
}

ConstSetIterator<Identity> Morphism::begin() const {
  const KeySet& keys = contents_->keys;
  return ConstSetIterator<Identity>(keys, keys.begin());
}

ConstSetIterator<Identity> Morphism::end() const {
  const KeySet& keys = contents_->keys;
  return ConstSetIterator<Identity>(keys, keys.end());
}

std::uint64_t Morphism::noOfEntries() const {
  return static_cast<std::uint64_t>(contents_->keys.size());
}

Morphism& Morphism::operator=(const Morphism& other) {
  if (this != &other) internal::ReplaceWithCopy(contents_, *other.contents_);
  return *this;
}

}  // namespace Quarn
