// The members of ConstSetIterator, for the units that instantiate it:
// collections/SetIterator.cpp for Identity and IdentityList*, and
// objects/ObjectSetIterator.cpp for Object*.

#ifndef QUARN_COLLECTIONS_SETITERATORDEFINITIONS_H_
#define QUARN_COLLECTIONS_SETITERATORDEFINITIONS_H_

#include "Quarn/Collections.h"
#include "collections/NodePool.h"  // the sets' count of changes
#include "platform/Config.h"       // QUARN_INLINE_SET_STEPS

namespace Quarn {
namespace internal {
namespace {

// The element a singular handle or an end position reads as: a constant,
// so that reading it initialises nothing (ElementSlowly is declared to
// change nothing).
template <class T>
struct NullValue {
  static constexpr T Make() { return nullptr; }
};
template <>
struct NullValue<Identity> {
  static constexpr Identity Make() { return Identity::null(); }
};

}  // namespace
}  // namespace internal

namespace internal {

// A position, and the set it lies in when the handle knows it: a container's
// handles know their set, so that they can tell its end and step back from
// its first element; a handle made from a bare iterator does not. It begins
// with the Position that the inline members read: the element and the set
// (Sync brings them in step after every change) and the elements looked up
// ahead, which a null one always follows. While those are taken by the
// inline steps, `at` stays where they were looked up from; Current gives the
// iterator of the position itself.
template <class T>
struct PositionRecord : ConstSetIterator<T>::Position {
  using Front = typename ConstSetIterator<T>::Position;
  using Set = typename ConstSetIterator<T>::Set;
  using Iterator = typename ConstSetIterator<T>::Iterator;
  enum State : unsigned char {
    kBound,     // a position in `set`
    kUnbound,   // a position in a set the handle does not know
    kSingular,  // no position at all
  };
  // How many elements a step forward looks up ahead: enough that a walk
  // calls into the library once per that many elements, few enough that a
  // handle stays small. Where the set's own step is inline (libc++), runs
  // of 24 to 30 walk fastest and 16 or 31 slower; where it is a call
  // (libstdc++), 31 walks a little faster than 28.
#if defined(QUARN_INLINE_SET_STEPS)
  static constexpr std::size_t kAhead = 28;
#else
  static constexpr std::size_t kAhead = 31;
#endif

  Iterator at{};
  const Set* set = nullptr;
  State state = kSingular;
  const T* aheadElements[kAhead + 1];  // and a null one after the last
  Iterator aheadAt[kAhead];            // the iterator of each element looked up ahead

  PositionRecord() : Front{nullptr, nullptr, aheadElements, aheadElements, nullptr, 0} {
    aheadElements[0] = nullptr;
  }
  PositionRecord(const Set& in, const Iterator& position)
      : Front{nullptr, nullptr, aheadElements, aheadElements, nullptr, 0},
        at(position),
        set(&in),
        state(kBound) {
    aheadElements[0] = nullptr;
    Sync();
  }
  // A copy at the other's position, without the elements it looked up ahead
  // (they point into its own record).
  PositionRecord(const PositionRecord& other)
      : Front{nullptr, nullptr, aheadElements, aheadElements, nullptr, 0},
        at(other.Current()),
        set(other.set),
        state(other.state) {
    aheadElements[0] = nullptr;
    Sync();
  }
  PositionRecord& operator=(const PositionRecord& other) {
    if (this != &other) {
      at = other.Current();
      set = other.set;
      state = other.state;
      DropAhead();
      Sync();
    }
    return *this;
  }

  // The record a handle's position begins.
  static PositionRecord& Of(Front* position) { return *static_cast<PositionRecord*>(position); }
  static const PositionRecord& Of(const Front* position) {
    return *static_cast<const PositionRecord*>(position);
  }

  // The iterator of the position, however many of the elements looked up
  // ahead the inline steps took.
  Iterator Current() const {
    if (this->ahead == aheadElements) return at;
    return aheadAt[this->ahead - aheadElements - 1];
  }

  // `at` at the position itself, and nothing looked up ahead.
  void Settle() {
    at = Current();
    DropAhead();
  }
  void DropAhead() {
    aheadElements[0] = nullptr;
    this->ahead = this->aheadEnd = aheadElements;
  }

  // The element, the owner and the set's count of changes that the inline
  // members read: all three only for a known set, the element only away
  // from its end, the count only where the set's nodes come from a pool.
  void Sync() {
    this->owner = state == kBound ? set : nullptr;
    this->element = state == kBound && at != set->end() ? &*at : nullptr;
    const NodePool* pool = state == kBound ? set->get_allocator().pool() : nullptr;
    this->changes = pool != nullptr ? pool->Changes() : nullptr;
  }

  // Looks up the elements after `at`, where the set keeps a count of
  // changes to tell when they no longer hold. The step onto the end
  // position is left to the library.
  // REQUIRES: settled.
  void LookAhead() {
    if (state != kBound || this->changes == nullptr || this->element == nullptr) return;
    const Iterator last = set->end();
    Iterator it = at;
    std::size_t n = 0;
    for (; n < kAhead && ++it != last; ++n) {
      aheadAt[n] = it;
      aheadElements[n] = &*it;
    }
    aheadElements[n] = nullptr;
    this->aheadEnd = aheadElements + n;
    this->seen = *this->changes;
  }
};

namespace {

// The work of the members on a record, inline here and of internal
// linkage, so that no exported member calls another and nothing of the
// record is exported.

// Singular positions hold no iterator to compare, and positions in two
// known sets are not compared either (a checked standard library refuses to
// compare singular iterators or iterators of different sets).
template <class Record>
bool SamePosition(const Record& a, const Record& b) {
  if (a.state != b.state) return false;
  if (a.state == Record::kBound) return a.set == b.set && a.Current() == b.Current();
  return a.state == Record::kSingular || a.at == b.at;
}

// The element at the position, or null at a known end or when singular.
template <class Record>
auto ElementAt(const Record& p) -> decltype(&*p.at) {
  if (p.state == Record::kBound) return p.element;
  return p.state == Record::kUnbound ? &*p.at : nullptr;
}

// Steps forward and, in a known set with `lookAhead`, looks up the elements
// after the new position.
template <class Record>
void StepForward(Record& p, bool lookAhead) {
  p.Settle();
  if (p.state == Record::kBound) {
    if (p.at != p.set->end()) {
      ++p.at;
      p.element = p.at != p.set->end() ? &*p.at : nullptr;
    }
    if (lookAhead) p.LookAhead();
  } else if (p.state == Record::kUnbound) {
    ++p.at;
  }
}

template <class Record>
void StepBack(Record& p) {
  p.Settle();
  if (p.state == Record::kBound) {
    // Back from the first element (or the end of an empty set): the end.
    p.at = (p.at == p.set->begin()) ? p.set->end() : std::prev(p.at);
    p.Sync();
  } else if (p.state == Record::kUnbound) {
    --p.at;
  }
}

}  // namespace
}  // namespace internal

template <class T>
ConstSetIterator<T>::ConstSetIterator(const Iterator* position)
    : position_(new internal::PositionRecord<T>) {
  if (position != nullptr) {
    internal::PositionRecord<T>& record = internal::PositionRecord<T>::Of(position_);
    record.at = *position;
    record.state = internal::PositionRecord<T>::kUnbound;
  }
}

template <class T>
ConstSetIterator<T>::ConstSetIterator(const Set& set, const Iterator& at)
    : position_(new internal::PositionRecord<T>(set, at)) {}

template <class T>
ConstSetIterator<T>::ConstSetIterator(const ConstSetIterator& other)
    : position_(new internal::PositionRecord<T>(internal::PositionRecord<T>::Of(other.position_))) {}

template <class T>
ConstSetIterator<T>::~ConstSetIterator() {
  delete &internal::PositionRecord<T>::Of(position_);
}

template <class T>
ConstSetIterator<T>& ConstSetIterator<T>::operator=(const ConstSetIterator& other) {
  internal::PositionRecord<T>::Of(position_) = internal::PositionRecord<T>::Of(other.position_);
  return *this;
}

template <class T>
bool ConstSetIterator<T>::SamePositionSlowly(const ConstSetIterator& other) const {
  return internal::SamePosition(internal::PositionRecord<T>::Of(position_),
                                internal::PositionRecord<T>::Of(other.position_));
}

template <class T>
const T* ConstSetIterator<T>::ElementSlowly() const {
  const T* element = internal::ElementAt(internal::PositionRecord<T>::Of(position_));
  return element != nullptr ? element : &NullElement();
}

template <class T>
ConstSetIterator<T>& ConstSetIterator<T>::StepForwardSlowly() {
  internal::StepForward(internal::PositionRecord<T>::Of(position_), true);
  return *this;
}

template <class T>
ConstSetIterator<T> ConstSetIterator<T>::operator++(int) {
  // A single step: a walk by postfix steps copies the handle at every
  // element, so looking ahead would only be thrown away.
  ConstSetIterator old(*this);
  internal::StepForward(internal::PositionRecord<T>::Of(position_), false);
  return old;
}

template <class T>
ConstSetIterator<T>& ConstSetIterator<T>::operator--() {
  internal::StepBack(internal::PositionRecord<T>::Of(position_));
  return *this;
}

template <class T>
ConstSetIterator<T> ConstSetIterator<T>::operator--(int) {
  ConstSetIterator old(*this);
  internal::StepBack(internal::PositionRecord<T>::Of(position_));
  return old;
}

namespace internal {

// The inline members, referenced by the unit that instantiates the handle
// (an explicit instantiation of this), so that it keeps a copy of each for
// programs built when they were not inline: an explicit instantiation of
// the class alone does not emit them for a DLL.
template <class T>
void KeepInlineCopies() {
  using Handle = ConstSetIterator<T>;
  static_cast<void>(&Handle::operator==);
  static_cast<void>(&Handle::operator!=);
  static_cast<void>(static_cast<const T& (Handle::*)() const>(&Handle::operator*));
  static_cast<void>(static_cast<const T* (Handle::*)() const>(&Handle::operator->));
  static_cast<void>(static_cast<const T& (Handle::*)()>(&Handle::operator*));
  static_cast<void>(static_cast<const T* (Handle::*)()>(&Handle::operator->));
  static_cast<void>(static_cast<Handle& (Handle::*)()>(&Handle::operator++));
}

}  // namespace internal

template <class T>
const T& ConstSetIterator<T>::NullElement() {
  static constexpr T none = internal::NullValue<T>::Make();
  return none;
}

}  // namespace Quarn

#endif  // QUARN_COLLECTIONS_SETITERATORDEFINITIONS_H_
