// Quarn.Base identity collections: ordered containers keyed by identity or by
// address, and the iterator handles that walk them.
//
//   IdentityList    an ordered set of identities
//   Grouping        a set of IdentityLists that owns its members
//   Morphism        a map from identity to identity
//   IndexMap        numbers identities 1, 2, 3, ... in order of first sight
//   ObjectIndexMap  pairs indices with identities, one to one
//   ConstSetIterator<T>  a read-only, two-way position in one of them
//
// Every container is a handle with one owning pointer to separately allocated
// contents: balanced ordered trees whose nodes come from a pool per tree.
// IdentityList, Grouping and Morphism live on the heap between their static
// create() and destroy(); IndexMap and ObjectIndexMap are ordinary values.
//
// Memory follows the members at every size. A small container holds each
// member in a block of its own, as the standard containers do; a large one
// holds its members in slabs of many nodes, which cost less per member, and
// takes slabs in small steps as it grows. Memory comes back as members go: a
// slab is released as soon as its last member is removed, so removing
// members in the order they were added returns their memory as they go. A
// slab that still holds one live member stays, so removing members at random
// may leave slabs mostly empty until their last members go; a copy (create
// from a source, or assignment) holds its members densely, as a
// shrink_to_fit would leave them.
//
// Copy assignment replaces a container's contents: like a standard
// container's assignment it ends every handle (ConstSetIterator) into the old
// contents.
//
// Results: add and remove return false exactly when nothing changed. The only
// failure that leaves the library is std::bad_alloc, and every single
// insertion happens whole or not at all.
//
// Threads: nothing here locks. A container is used by one thread at a time,
// except that several threads may run its const members at once while no
// thread changes it; IndexMap::index and ObjectIndexMap::identity are const
// but may store an entry, so they count as changes. A handle is used by one
// thread at a time, and its container is not changed by another thread while
// the handle walks it.

#ifndef QUARN_COLLECTIONS_H_
#define QUARN_COLLECTIONS_H_

#include <cstddef>   // std::ptrdiff_t, the handles' difference type
#include <cstdint>   // std::uint64_t counts and indices
#include <iterator>  // std::bidirectional_iterator_tag
#include <memory>    // std::unique_ptr for Owned

#include "Quarn/Identities.h"
#include "Quarn/internal/Config.h"         // QUARN_INTERNAL_LIKELY, _READS_ONLY
#include "Quarn/internal/PoolAllocator.h"  // the allocator the sets name

namespace Quarn {

class IdentityList;
class Object;

namespace internal {
template <class T>
struct PositionRecord;  // a handle's position, inside the library
}  // namespace internal

// Ends a container made by create() (IdentityList, Grouping, Morphism,
// ObjectMap) with its destroy().
struct Destroy {
  template <class T>
  void operator()(T* p) const noexcept {
    p->destroy();
  }
};

// Owns a container made by create() and destroys it once, when the owner
// goes: Owned<IdentityList> list(IdentityList::create());
template <class T>
using Owned = std::unique_ptr<T, Destroy>;

// A read-only, two-way position in an ordered set of T, handed out by the
// containers' begin()/end() (and ObjectMap's beginObjects()/endObjects()).
// Provided for T = Identity, IdentityList* and Object* only. A bidirectional
// iterator: std::iterator_traits, std::distance, std::find, std::next and
// std::prev work on it.
//
// A handle owns one small allocation holding its position: an element of a
// set, the end position of a set, or none (a singular handle). Intentionally
// copyable: a copy is independent of the original. A position stays valid
// while its element stays in its set (other insertions and removals leave it
// in place); removing its element or destroying the container ends it, after
// which the handle may only be assigned or destroyed.
//
// Stepping follows the set's order (ascending identities, ascending
// addresses). Forward from the last element gives the end position; backward
// from the end position gives the last element (in an empty set, the end
// position again); backward from the first element gives the end position.
// Stepping a singular handle, or a container's end position forward, leaves
// it where it is; reading a singular handle or a container's end position
// yields a null element.
//
// Comparing, reading and stepping forward a container's handle are inline,
// from what the handle's position keeps of itself (its element, its set and
// the elements the library looked up after it, while the set's members stay
// as they were); everything else is defined inside the library.
template <class T>
class QUARN_EXPORT ConstSetIterator {
 public:
  // The set that the containers keep, and a position in it.
  using Set = typename internal::OrderedSet<T>::type;
  using Iterator = typename Set::const_iterator;

  // What std::iterator_traits reads.
  using iterator_category = std::bidirectional_iterator_tag;
  using value_type = T;
  using difference_type = std::ptrdiff_t;
  using pointer = const T*;
  using reference = const T&;

  // A handle at a copy of `*position`, or a singular handle for null.
  // Such a handle does not know its set, and no standard library tells an
  // end position from its iterator alone, so it reads and steps exactly as
  // `*position` would.
  // REQUIRES: a handle made from an iterator is not read or stepped forward
  // at the end position, and not stepped back from the first element or
  // from the end position of an empty set.
  explicit ConstSetIterator(const Iterator* position = nullptr);
  // A handle at the other's position, in an allocation of its own.
  ConstSetIterator(const ConstSetIterator& other);
  // Releases the handle's position; the set is not touched.
  ~ConstSetIterator();

  // Copies the other handle's position; allocates nothing.
  ConstSetIterator& operator=(const ConstSetIterator& other);

  // True when both are at the same element of the same set, both at the end
  // position of the same set, or both singular.
  QUARN_INLINE_EXPORT bool operator==(const ConstSetIterator& other) const {
    // An element lies in one set only, so where this handle knows its
    // element the two are equal exactly when the other is at that element.
    const T* element = position_->element;
    if (element != nullptr) return element == other.position_->element;
    return SamePositionSlowly(other);
  }
  QUARN_INLINE_EXPORT bool operator!=(const ConstSetIterator& other) const {
    return !(*this == other);
  }

  // The element at the position (a null element at a container's end or
  // when singular).
  QUARN_INLINE_EXPORT const T& operator*() const {
    return position_->element != nullptr ? *position_->element : *ElementSlowly();
  }
  // The address of the element that operator* yields.
  QUARN_INLINE_EXPORT const T* operator->() const {
    return position_->element != nullptr ? position_->element : ElementSlowly();
  }

  // Steps forward, as described above; returns this handle.
  QUARN_INLINE_EXPORT ConstSetIterator& operator++() {
    Position& p = *position_;
    const T* const* ahead = p.ahead;
    const T* next = *ahead;
    if (QUARN_INTERNAL_LIKELY(next != nullptr && *p.changes == p.seen)) {
      p.element = next;
      p.ahead = ahead + 1;
      return *this;
    }
    StepForwardSlowly();
    // The library steps the position in place and never moves it: storing
    // the pointer this handle already holds tells the compiler so, and a
    // walk keeps the position in a register from step to step instead of
    // reading it again after every step.
    position_ = &p;
    return *this;
  }
  // Allocates a handle at the current position, then steps this one forward.
  ConstSetIterator operator++(int);

  // Steps back, as described above; returns this handle.
  ConstSetIterator& operator--();
  // Allocates a handle at the current position, then steps this one back.
  ConstSetIterator operator--(int);

  // The same as the const forms; kept for programs built against 1.0.
  QUARN_INLINE_EXPORT const T& operator*() {
    return position_->element != nullptr ? *position_->element : *ElementSlowly();
  }
  QUARN_INLINE_EXPORT const T* operator->() {
    return position_->element != nullptr ? position_->element : ElementSlowly();
  }

 private:
  friend class IdentityList;
  friend class Grouping;
  friend class Morphism;
  friend class ObjectMap;
  friend struct internal::PositionRecord<T>;

  // What the inline members read of the position. The library's record of
  // the position (its iterator, its set, whether it has one) begins with
  // these and keeps them in step with it at every change.
  struct Position {
    // The element at the position: null at an end position, for a handle
    // made from a bare iterator, and when singular.
    const T* element;
    // The set of a container's handle; null for the others.
    const void* owner;
    // The elements that follow `element` in the set, as the library last
    // looked them up, from `ahead` to `aheadEnd`, where a null one always
    // follows (the step onto the end position is the library's): stepping
    // forward takes the next of them while the set's count of changes to
    // its members (`*changes`) still reads `seen`. Empty when none were
    // looked up; `ahead` is never null.
    const T* const* ahead;
    const T* const* aheadEnd;
    const std::uint64_t* changes;
    std::uint64_t seen;
  };

  // A handle at `at` in `set`, which it remembers for stepping.
  ConstSetIterator(const Set& set, const Iterator& at);

  // The element that reading a singular handle or an end position yields.
  static const T& NullElement();

  // The comparison and the element where the position cannot tell them
  // itself (a handle made from a bare iterator, a singular one, an end).
  QUARN_INTERNAL_READS_ONLY bool SamePositionSlowly(const ConstSetIterator& other) const;
  QUARN_INTERNAL_READS_ONLY const T* ElementSlowly() const;
  // The step forward past the elements looked up ahead, which looks up the
  // next ones.
  ConstSetIterator& StepForwardSlowly();

  Position* position_;
};

// The three element types, instantiated once, inside the library.
extern template class ConstSetIterator<Identity>;
extern template class ConstSetIterator<IdentityList*>;

// An ordered set of distinct identities, walked in ascending identity order.
// Lives on the heap between create() and destroy(); a list added to a
// Grouping belongs to the grouping.
class QUARN_EXPORT IdentityList {
 public:
  // A new list, never null: empty, or holding a copy of every identity of
  // `source`. Throws std::bad_alloc and leaves nothing allocated when memory
  // runs out.
  static IdentityList* create(IdentityList* source = nullptr);

  // Releases the list; the pointer is no longer valid.
  void destroy();

  // True when `identity` was not a member and now is; false: nothing changed.
  bool add(const Identity& identity);
  // True when `identity` is a member.
  bool contains(const Identity& identity) const;
  // True when `identity` was a member and no longer is; false: nothing changed.
  bool remove(const Identity& identity);

  // A handle at the smallest member (the end position when empty).
  ConstSetIterator<Identity> begin() const;
  // A handle at the end position.
  ConstSetIterator<Identity> end() const;

  // The number of members.
  std::uint64_t noOfIdentities() const;

  // Makes this list a copy of `other` (strong guarantee). Ends every handle
  // into this list's old contents.
  IdentityList& operator=(const IdentityList& other);

 private:
  struct Contents;

  explicit IdentityList(IdentityList* source = nullptr);
  ~IdentityList();
  IdentityList(const IdentityList&) = delete;

  Contents* contents_;
};

// A set of IdentityLists, ordered by address, that owns its members: lists
// still members when the grouping is destroyed are destroyed with it. Lives on
// the heap between create() and destroy().
// REQUIRES: a member is not destroyed by the caller while it is a member, and
// a list is a member of at most one grouping at a time.
class QUARN_EXPORT Grouping {
 public:
  // A new, empty grouping, never null.
  static Grouping* create();

  // Destroys every member list (a null member is skipped), then the grouping.
  void destroy();

  // Makes `list` a member owned by the grouping; a member stays a member once.
  // A null pointer is held like any other member. On std::bad_alloc the list
  // stays the caller's.
  void add(IdentityList* list);
  // True when `list` was a member; it is not destroyed and is the caller's
  // again. False: it was not a member; nothing changed.
  bool remove(IdentityList* list);

  // A handle at the member with the lowest address (the end when empty).
  ConstSetIterator<IdentityList*> begin() const;
  // A handle at the end position.
  ConstSetIterator<IdentityList*> end() const;

  // The number of members, a null member included.
  std::uint64_t noOfIdentityLists() const;

  // Destroys this grouping's members and makes it own fresh copies of the
  // other's lists (a null member stays null). Strong guarantee. Ends every
  // handle into this grouping's old contents.
  Grouping& operator=(const Grouping& other);

 private:
  struct Contents;

  Grouping();
  ~Grouping();
  Grouping(const Grouping&) = delete;

  Contents* contents_;
};

// A map from key identities to value identities; several keys may share a
// value. Keys are walked in ascending identity order. Lives on the heap
// between create() and destroy().
class QUARN_EXPORT Morphism {
 public:
  // A new, empty morphism, never null.
  static Morphism* create();

  // Releases every entry and the morphism; the pointer is no longer valid.
  void destroy();

  // True when `key` was not mapped and now maps to `value`; false: the key
  // was mapped already and keeps its value. All or nothing on std::bad_alloc.
  bool add(const Identity& key, const Identity& value);
  // The value of `key`, or the null identity when `key` is not mapped.
  Identity find(const Identity& key) const;
  // True when `key` was mapped and no longer is; false: nothing changed.
  bool remove(const Identity& key);

  // A handle at the smallest key (the end position when empty).
  ConstSetIterator<Identity> begin() const;
  // A handle at the end position of the keys.
  ConstSetIterator<Identity> end() const;

  // The number of mapped keys.
  std::uint64_t noOfEntries() const;

  // Makes this morphism a copy of `other` (strong guarantee). Ends every
  // handle into this morphism's old keys.
  Morphism& operator=(const Morphism& other);

 private:
  struct Contents;

  Morphism();
  ~Morphism();
  Morphism(const Morphism&) = delete;

  Contents* contents_;
};

// Numbers identities: the first time an identity is presented it gets the next
// number of a count that starts at 1; later requests yield the same number.
// An ordinary value; intentionally copyable by assignment only.
class QUARN_EXPORT IndexMap {
 public:
  // An empty map; the first identity presented gets number 1.
  IndexMap();
  // Releases every entry.
  ~IndexMap();

  // The number of `identity`, handing out the next one if it has none;
  // `isNew` says which. Const, but records new identities (see the threading
  // note above). On std::bad_alloc the identity stays unnumbered and the
  // count is unchanged.
  std::uint64_t index(const Identity& identity, bool& isNew) const;

  // Makes this map a copy of `other`, count included (strong guarantee).
  IndexMap& operator=(const IndexMap& other);

 private:
  struct Contents;

  IndexMap(const IndexMap&) = delete;

  Contents* contents_;
};

// Pairs 64-bit indices with identities one to one and answers in both
// directions. Index 0 always answers the null identity; an index without an
// identity is paired with a fresh one the first time it is asked for.
// An ordinary value; intentionally copyable by assignment only.
class QUARN_EXPORT ObjectIndexMap {
 public:
  // An empty map: no pair at all, not even (0, null identity), until clear().
  ObjectIndexMap();
  // Releases every pair.
  ~ObjectIndexMap();

  // True when the pair was stored; false when `index` or `identity` is paired
  // already (nothing changed). All or nothing on std::bad_alloc.
  bool add(std::uint64_t index, const Identity& identity);

  // The null identity for index 0; otherwise the identity paired with `index`,
  // pairing a freshly generated one first if there is none. Const, but may
  // store a pair (see the threading note above).
  Identity identity(std::uint64_t index) const;

  // True, with `index` written, when `identity` is paired; false, with `index`
  // untouched, when it is not.
  bool index(const Identity& identity, std::uint64_t& index) const;

  // Removes every pair, then stores the pair (0, null identity).
  void clear();

  // Makes this map a copy of `other` (strong guarantee).
  ObjectIndexMap& operator=(const ObjectIndexMap& other);

 private:
  struct Contents;

  ObjectIndexMap(const ObjectIndexMap&) = delete;

  Contents* contents_;
};

}  // namespace Quarn

#endif  // QUARN_COLLECTIONS_H_
