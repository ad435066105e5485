// The members of ConstSetIterator, for the units that instantiate it:
// collections/SetIterator.cpp for Identity and IdentityList*, and
// objects/ObjectSetIterator.cpp for Object*.

#ifndef QUARN_COLLECTIONS_SETITERATORDEFINITIONS_H_
#define QUARN_COLLECTIONS_SETITERATORDEFINITIONS_H_

#include "Quarn/Collections.h"

namespace Quarn {
namespace internal {
namespace {

// The element a singular handle or an end position reads as.
template <class T>
struct NullValue {
  static T Make() { return nullptr; }
};
template <>
struct NullValue<Identity> {
  static Identity Make() { return Identity(NullKey); }
};

}  // namespace
}  // namespace internal

// A position, and the set it lies in when the handle knows it: a container's
// handles know their set, so that they can tell its end and step back from
// its first element; a handle made from a bare iterator does not.
template <class T>
struct ConstSetIterator<T>::Position {
  enum State : unsigned char {
    kBound,     // a position in `set`
    kUnbound,   // a position in a set the handle does not know
    kSingular,  // no position at all
  };
  Iterator at{};
  const Set* set = nullptr;
  State state = kSingular;
};

namespace internal {
namespace {

// The work of the members on a Position, inline here and of internal
// linkage, so that no exported member calls another and nothing of the
// position is exported.

// Singular positions hold no iterator to compare, and positions in two
// known sets are not compared either (a checked standard library refuses to
// compare singular iterators or iterators of different sets).
template <class Position>
bool SamePosition(const Position& a, const Position& b) {
  if (a.state != b.state) return false;
  if (a.state == Position::kBound) return a.set == b.set && a.at == b.at;
  return a.state == Position::kSingular || a.at == b.at;
}

// The element at the position, or null at a known end or when singular.
template <class Position>
auto ElementAt(const Position& p) -> decltype(&*p.at) {
  if (p.state == Position::kBound ? p.at != p.set->end() : p.state == Position::kUnbound) {
    return &*p.at;
  }
  return nullptr;
}

template <class Position>
void StepForward(Position& p) {
  if (p.state == Position::kBound ? p.at != p.set->end() : p.state == Position::kUnbound) ++p.at;
}

template <class Position>
void StepBack(Position& p) {
  if (p.state == Position::kBound) {
    // Back from the first element (or the end of an empty set): the end.
    p.at = (p.at == p.set->begin()) ? p.set->end() : std::prev(p.at);
  } else if (p.state == Position::kUnbound) {
    --p.at;
  }
}

}  // namespace
}  // namespace internal

template <class T>
ConstSetIterator<T>::ConstSetIterator(const Iterator* position) : position_(new Position) {
  if (position != nullptr) {
    position_->at = *position;
    position_->state = Position::kUnbound;
  }
}

template <class T>
ConstSetIterator<T>::ConstSetIterator(const Set& set, const Iterator& at)
    : position_(new Position{at, &set, Position::kBound}) {}

template <class T>
ConstSetIterator<T>::ConstSetIterator(const ConstSetIterator& other)
    : position_(new Position(*other.position_)) {}

template <class T>
ConstSetIterator<T>::~ConstSetIterator() {
  delete position_;
}

template <class T>
ConstSetIterator<T>& ConstSetIterator<T>::operator=(const ConstSetIterator& other) {
  *position_ = *other.position_;
  return *this;
}

template <class T>
bool ConstSetIterator<T>::operator==(const ConstSetIterator& other) const {
  return internal::SamePosition(*position_, *other.position_);
}

template <class T>
bool ConstSetIterator<T>::operator!=(const ConstSetIterator& other) const {
  return !internal::SamePosition(*position_, *other.position_);
}

template <class T>
const T& ConstSetIterator<T>::operator*() const {
  const T* element = internal::ElementAt(*position_);
  return element != nullptr ? *element : NullElement();
}

template <class T>
const T* ConstSetIterator<T>::operator->() const {
  const T* element = internal::ElementAt(*position_);
  return element != nullptr ? element : &NullElement();
}

template <class T>
const T& ConstSetIterator<T>::operator*() {
  const T* element = internal::ElementAt(*position_);
  return element != nullptr ? *element : NullElement();
}

template <class T>
const T* ConstSetIterator<T>::operator->() {
  const T* element = internal::ElementAt(*position_);
  return element != nullptr ? element : &NullElement();
}

template <class T>
ConstSetIterator<T>& ConstSetIterator<T>::operator++() {
  internal::StepForward(*position_);
  return *this;
}

template <class T>
ConstSetIterator<T> ConstSetIterator<T>::operator++(int) {
  ConstSetIterator old(*this);
  internal::StepForward(*position_);
  return old;
}

template <class T>
ConstSetIterator<T>& ConstSetIterator<T>::operator--() {
  internal::StepBack(*position_);
  return *this;
}

template <class T>
ConstSetIterator<T> ConstSetIterator<T>::operator--(int) {
  ConstSetIterator old(*this);
  internal::StepBack(*position_);
  return old;
}

template <class T>
const T& ConstSetIterator<T>::NullElement() {
  static const T none = internal::NullValue<T>::Make();
  return none;
}

}  // namespace Quarn

#endif  // QUARN_COLLECTIONS_SETITERATORDEFINITIONS_H_
