// The registry of objects by identity.

#include <memory>  // std::unique_ptr for the contents while they are built
#include <vector>  // the positions a merge inserted, kept for undoing it

#include "Quarn/Objects.h"
#include "objects/ObjectMapContents.h"

namespace Quarn {

ObjectMap* ObjectMap::create() { return new ObjectMap; }

void ObjectMap::destroy() { delete this; }

ObjectMap::ObjectMap() : contents_(new Contents) {}

ObjectMap::~ObjectMap() { delete contents_; }

void ObjectMap::add2(const Identity& identity, Object* object) {
  // try_emplace allocates nothing when the identity is bound already.
  const auto bound = contents_->identities.try_emplace(identity, object);
  try {
    contents_->objects.insert(object);
  } catch (...) {
    // All or nothing: a new binding goes again when its object cannot join.
    if (bound.second) contents_->identities.erase(bound.first);
    throw;
  }
}

bool ObjectMap::findObject(const Identity& identity, Object*& object) const {
  object = nullptr;
  if (identity.isNull()) return true;
  const auto found = contents_->identities.find(identity);
  if (found == contents_->identities.end()) return false;
  object = found->second;
  return true;
}

void ObjectMap::remove(const Identity& identity) {
  const auto found = contents_->identities.find(identity);
  if (found == contents_->identities.end()) return;
  Object* const object = found->second;
  contents_->identities.erase(found);
  // The object leaves the walk even if another identity still binds it.
  contents_->objects.erase(object);
}

void ObjectMap::clear() {
  contents_->identities.clear();
  contents_->objects.clear();
}

bool ObjectMap::merge(ObjectMap* other, bool checkConflicts) {
  if (other == this) return true;
  Contents& mine = *contents_;
  Contents& theirs = *other->contents_;

  if (checkConflicts) {
    for (const auto& binding : theirs.identities) {
      const auto found = mine.identities.find(binding.first);
      if (found != mine.identities.end() && found->second != binding.second) return false;
    }
  }

  // Every insertion is noted so that a failing one can be undone; the notes
  // are allocated before anything changes.
  std::vector<Contents::IdentityMap::iterator> newBindings;
  std::vector<Contents::ObjectSet::iterator> newObjects;
  newBindings.reserve(theirs.identities.size());
  newObjects.reserve(theirs.objects.size());
  try {
    for (const auto& binding : theirs.identities) {
      const auto inserted = mine.identities.insert(binding);
      if (inserted.second) newBindings.push_back(inserted.first);
    }
    for (Object* object : theirs.objects) {
      const auto inserted = mine.objects.insert(object);
      if (inserted.second) newObjects.push_back(inserted.first);
    }
  } catch (...) {
    for (const auto& at : newBindings) mine.identities.erase(at);
    for (const auto& at : newObjects) mine.objects.erase(at);
    throw;
  }
  theirs.identities.clear();
  theirs.objects.clear();
  return true;
}

ConstSetIterator<Object*> ObjectMap::beginObjects() const {
  return ConstSetIterator<Object*>(contents_->objects, contents_->objects.begin());
}

ConstSetIterator<Object*> ObjectMap::endObjects() const {
  return ConstSetIterator<Object*>(contents_->objects, contents_->objects.end());
}

std::uint64_t ObjectMap::noOfObjects() const {
  return static_cast<std::uint64_t>(contents_->identities.size());
}

ObjectMap& ObjectMap::operator=(const ObjectMap& other) {
  if (&other == this) return *this;
  // Built whole beside the old contents, which go only once it is complete.
  std::unique_ptr<Contents> copy(new Contents);
  copy->identityPool.Expect(other.contents_->identities.size());
  copy->objectPool.Expect(other.contents_->objects.size());
  for (const auto& binding : other.contents_->identities) {
    copy->identities.insert(copy->identities.end(), binding);
  }
  for (Object* object : other.contents_->objects) {
    copy->objects.insert(copy->objects.end(), object);
  }
  delete contents_;
  contents_ = copy.release();
  return *this;
}

}  // namespace Quarn
