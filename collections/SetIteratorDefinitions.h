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
// its first element; a handle made from a bare iterator does not. The
// members work here, inline, so that no exported member calls another.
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

  // Singular positions hold no iterator to compare (a checked standard
  // library refuses to compare singular iterators).
  bool Same(const Position& other) const {
    if (state != other.state) return false;
    if (state == kBound) return at == other.at && set == other.set;
    return state == kSingular || at == other.at;
  }
  const T& Read() const {
    if (state == kBound ? at != set->end() : state == kUnbound) return *at;
    return NullElement();
  }
  void Forward() {
    if (state == kBound ? at != set->end() : state == kUnbound) ++at;
  }
  void Back() {
    if (state == kBound) {
      // Back from the first element (or the end of an empty set): the end.
      at = (at == set->begin()) ? set->end() : std::prev(at);
    } else if (state == kUnbound) {
      --at;
    }
  }
};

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
  return position_->Same(*other.position_);
}

template <class T>
bool ConstSetIterator<T>::operator!=(const ConstSetIterator& other) const {
  return !position_->Same(*other.position_);
}

template <class T>
const T& ConstSetIterator<T>::operator*() const {
  return position_->Read();
}

template <class T>
const T* ConstSetIterator<T>::operator->() const {
  return &position_->Read();
}

template <class T>
const T& ConstSetIterator<T>::operator*() {
  return position_->Read();
}

template <class T>
const T* ConstSetIterator<T>::operator->() {
  return &position_->Read();
}

template <class T>
ConstSetIterator<T>& ConstSetIterator<T>::operator++() {
  position_->Forward();
  return *this;
}

template <class T>
ConstSetIterator<T> ConstSetIterator<T>::operator++(int) {
  ConstSetIterator old(*this);
  position_->Forward();
  return old;
}

template <class T>
ConstSetIterator<T>& ConstSetIterator<T>::operator--() {
  position_->Back();
  return *this;
}

template <class T>
ConstSetIterator<T> ConstSetIterator<T>::operator--(int) {
  ConstSetIterator old(*this);
  position_->Back();
  return old;
}

template <class T>
const T& ConstSetIterator<T>::NullElement() {
  static const T none = internal::NullValue<T>::Make();
  return none;
}

}  // namespace Quarn

#endif  // QUARN_COLLECTIONS_SETITERATORDEFINITIONS_H_
