// The out-of-line members of ConstSetIterator, for the units that instantiate
// it: collections/SetIterator.cpp for Identity and IdentityList*, and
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

template <class T>
ConstSetIterator<T>::ConstSetIterator(const Iterator* position) : position_(new Position) {
  if (position != nullptr) {
    position_->at = *position;
    position_->state = kUnbound;
  }
}

template <class T>
ConstSetIterator<T>::ConstSetIterator(const Set& set, const Iterator& at)
    : position_(new Position{at, &set, kBound}) {}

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
ConstSetIterator<T> ConstSetIterator<T>::operator++(int) {
  ConstSetIterator old(*this);
  ++*this;
  return old;
}

template <class T>
ConstSetIterator<T> ConstSetIterator<T>::operator--(int) {
  ConstSetIterator old(*this);
  --*this;
  return old;
}

template <class T>
const T& ConstSetIterator<T>::NullElement() {
  static const T none = internal::NullValue<T>::Make();
  return none;
}

}  // namespace Quarn

#endif  // QUARN_COLLECTIONS_SETITERATORDEFINITIONS_H_
