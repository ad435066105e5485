// IdentityList: an ordered set of identities in a pool-backed tree.

#include "Quarn/Collections.h"
#include "collections/PooledTrees.h"

namespace Quarn {

using IdentitySet = internal::OrderedSet<Identity>::type;

// The tree's allocator keeps the address of the pool beside it, so a copy can't simply take over
// the other's allocator: the copy constructor binds the new tree to its own new pool.
struct IdentityList::Contents {
  Contents() : members(IdentitySet::allocator_type(&pool)) {}
  // A structural copy of the other tree: linear, no comparisons.
  Contents(const Contents& other)
      : members(internal::Announced(pool, other.members), IdentitySet::allocator_type(&pool)) {}
  Contents& operator=(const Contents&) = delete;

  internal::NodePool pool;  // outlives `members`, whose nodes it holds
  IdentitySet members;
};

IdentityList* IdentityList::create(IdentityList* source) { return new IdentityList(source); }

// A null source gives an empty list. If building the contents throws, the new expression in create
// frees the object and the caller gets no list.
IdentityList::IdentityList(IdentityList* source)
    : contents_(source == nullptr ? new Contents : new Contents(*source->contents_)) {}

IdentityList::~IdentityList() { delete contents_; }

// Needs a list made with `new`, as create does; no pointer to it may be used afterwards.
void IdentityList::destroy() { delete this; }

bool IdentityList::add(const Identity& identity) {
  // False means an equal identity was already there, and the set is unchanged.
  return contents_->members.insert(identity).second;
}

bool IdentityList::contains(const Identity& identity) const {
  const IdentitySet& members = contents_->members;
  return members.find(identity) != members.end();
}

bool IdentityList::remove(const Identity& identity) {
  IdentitySet& members = contents_->members;
  const auto at = members.find(identity);
  // Erasing the end position is undefined, so an absent identity must leave here.
  if (at == members.end()) return false;
  members.erase(at);
  return true;
}

ConstSetIterator<Identity> IdentityList::begin() const {
  const IdentitySet& members = contents_->members;
  return ConstSetIterator<Identity>(members, members.begin());
}

ConstSetIterator<Identity> IdentityList::end() const {
  const IdentitySet& members = contents_->members;
  return ConstSetIterator<Identity>(members, members.end());
}

std::uint64_t IdentityList::noOfIdentities() const {
  return static_cast<std::uint64_t>(contents_->members.size());
}

IdentityList& IdentityList::operator=(const IdentityList& other) {
  // Assigning a list to itself skips the copy and keeps its members.
  if (this != &other) internal::ReplaceWithCopy(contents_, *other.contents_);
  return *this;
}

}  // namespace Quarn
