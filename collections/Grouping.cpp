// Grouping: an address-ordered set of IdentityLists that owns its members.

#include "Quarn/Collections.h"
#include "collections/NodePool.h"

namespace Quarn {

using ListSet = internal::OrderedSet<IdentityList*>::type;

struct Grouping::Contents {
  Contents() : members(ListSet::allocator_type(&pool)) {}
  Contents(const Contents&) = delete;
  Contents& operator=(const Contents&) = delete;
  // Destroys every member list that is not null.
  ~Contents() {
    for (IdentityList* list : members) {
      if (list != nullptr) list->destroy();
    }
  }

  internal::NodePool pool;  // outlives `members`, whose nodes it holds
  ListSet members;
};

Grouping* Grouping::create() { return new Grouping; }

Grouping::Grouping() : contents_(new Contents) {}

Grouping::~Grouping() { delete contents_; }

void Grouping::destroy() { delete this; }

void Grouping::add(IdentityList* list) { contents_->members.insert(list); }

bool Grouping::remove(IdentityList* list) {
  ListSet& members = contents_->members;
  const auto at = members.find(list);
  if (at == members.end()) return false;
  members.erase(at);
  return true;
}

ConstSetIterator<IdentityList*> Grouping::begin() const {
  const ListSet& members = contents_->members;
  return ConstSetIterator<IdentityList*>(members, members.begin());
}

ConstSetIterator<IdentityList*> Grouping::end() const {
  const ListSet& members = contents_->members;
  return ConstSetIterator<IdentityList*>(members, members.end());
}

std::uint64_t Grouping::noOfIdentityLists() const {
  return static_cast<std::uint64_t>(contents_->members.size());
}

Grouping& Grouping::operator=(const Grouping& other) {
  if (this == &other) return *this;
  // The fresh contents own each copy from the moment it is made, so a failure
  // part way destroys the copies made so far together with them.
  Contents* fresh = new Contents;
  try {
    fresh->pool.Expect(other.contents_->members.size());
    for (IdentityList* list : other.contents_->members) {
      if (list == nullptr) {
        fresh->members.insert(nullptr);
        continue;
      }
      IdentityList* copy = IdentityList::create(list);
      try {
        fresh->members.insert(copy);
      } catch (...) {
        copy->destroy();
        throw;
      }
    }
  } catch (...) {
    delete fresh;
    throw;
  }
  delete contents_;  // destroys this grouping's old members
  contents_ = fresh;
  return *this;
}

}  // namespace Quarn
