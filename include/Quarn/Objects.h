// Quarn.Base objects: the base classes of identified objects, a registry of
// objects by identity with its text report, and the process-wide table of
// type information per kind of object.
//
// Ownership: ObjectMap and the type-information table hold pointers they
// never own, never call and never release; objects and type information
// belong to whoever made them.
//
// Threads: nothing here locks. An ObjectMap is used by one thread at a time,
// except that its const members may run side by side while no other member
// runs on it. getTypeInformation may run on several threads at once; callers
// serialise registerTypeInformation against every other use of the table.

#ifndef QUARN_OBJECTS_H_
#define QUARN_OBJECTS_H_

#include <cstdint>  // std::int32_t for ObjectType, std::uint64_t counts

#include "Quarn/Collections.h"
#include "Quarn/Identities.h"

namespace Quarn {

// The registry's walks over its objects; instantiated in the library.
extern template class ConstSetIterator<Object*>;

// The kind of an object. The library defines no enumerators: modules name
// their kinds as ObjectType(n); every value, negative ones included, is valid.
enum class ObjectType : std::int32_t {};

// The interface of everything that has an identity.
struct QUARN_EXPORT IUnique {
  // Nothing to set up or copy: the interface has no data.
  IUnique() = default;
  IUnique(const IUnique&) = default;
  // Copies nothing: there is no data.
  IUnique& operator=(const IUnique&) = default;
  // Public and virtual: a thing may be destroyed through this interface.
  virtual ~IUnique();

  // The thing's identity.
  virtual const Identity& id() const = 0;
};

// The abstract base class of identified objects. The identity is fixed at
// construction and never changes. Not copyable. An object is destroyed by its
// own class or through a pointer to IUnique.
class QUARN_EXPORT Object : public IUnique {
 public:
  // Not copyable: an identity names one object.
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;

  // The held identity, valid as long as the object lives.
  const Identity& id() const override;

  // The kind of the concrete object, the key of its type information. Every
  // concrete class supplies it; the library never calls it.
  virtual ObjectType objectType() const = 0;

 protected:
  // A fresh identity from the generator.
  Object();
  // A copy of `identity`; any value, the null identity included.
  explicit Object(const Identity& identity);
  // Releases nothing beyond the object; no registry is told.
  ~Object() override;

 private:
  Identity identity_;
};

// The output interface that ObjectMap::dump writes its report to; callers
// implement it. `text` is zero-terminated and valid only during the call.
struct QUARN_EXPORT IPrintStream {
  // Receives one piece of text (dump's whole report in one call).
  virtual void print(const char* text) = 0;
  // Public and virtual: a stream may be destroyed through this interface.
  virtual ~IPrintStream();
};

// The way in to ObjectMap's private add2 and findObject. The library defines
// no specialisation: each calling module defines its own, under a tag type of
// its own so that modules do not clash, with the members it needs:
//
//   struct MyModuleTag;
//   template <>
//   class Quarn::ObjectMapAccess<MyModuleTag> {
//    public:
//     static void bind(Quarn::ObjectMap& map, const Quarn::Identity& id,
//                      Quarn::Object* object) { map.add2(id, object); }
//     static Quarn::Object* find(const Quarn::ObjectMap& map,
//                                const Quarn::Identity& id) {
//       Quarn::Object* object = nullptr;
//       map.findObject(id, object);
//       return object;
//     }
//   };
template <class Caller>
class ObjectMapAccess;

// A registry of objects by identity. It holds two ordered trees: bindings from
// identity to object (each identity bound at most once; the first binding of
// an identity stays), and the set of objects offered, ordered by address,
// which the walk visits. As long as each object is bound under one identity
// only and no identity is offered a second object, the two hold the same
// objects. Lives on the heap between create() and destroy().
class QUARN_EXPORT ObjectMap {
 public:
  // A new, empty registry, never null.
  static ObjectMap* create();

  // Releases the registry; the objects are not touched.
  void destroy();

  // Forgets the binding of `identity` and takes its object out of the walk;
  // an identity that is not bound changes nothing.
  void remove(const Identity& identity);

  // Forgets every binding and object; the objects are not touched.
  void clear();

  // Moves every binding and object of `other` into this registry and leaves
  // `other` empty and live; where both bind an identity this registry's
  // binding stays. With `checkConflicts`, returns false and changes neither
  // registry when an identity is bound to different objects in the two.
  // Merging a registry into itself returns true and changes nothing.
  // All or nothing on std::bad_alloc.
  bool merge(ObjectMap* other, bool checkConflicts);

  // A handle at the object with the lowest address (the end when empty).
  ConstSetIterator<Object*> beginObjects() const;
  // A handle at the end position of the objects.
  ConstSetIterator<Object*> endObjects() const;

  // The number of bindings.
  std::uint64_t noOfObjects() const;

  // Writes the report of this registry (a banner, the count of bindings, one
  // line per binding in identity order) to `stream` in one print call.
  void dump(IPrintStream& stream) const;

  // Makes this registry hold the same bindings and objects as `other`
  // (pointers are copied, objects are not). Strong guarantee. Ends every
  // handle into this registry's old contents.
  ObjectMap& operator=(const ObjectMap& other);

 private:
  template <class Caller>
  friend class ObjectMapAccess;

  struct Contents;

  ObjectMap();
  ~ObjectMap();
  ObjectMap(const ObjectMap&) = delete;

  // Binds `identity` to `object` unless `identity` is bound already, and adds
  // `object` to the walk in either case. Null values are stored like others.
  void add2(const Identity& identity, Object* object);

  // Sets `object` to the object bound to `identity` and returns true; returns
  // false (object null) when it is not bound. The null identity always
  // returns true with a null object.
  bool findObject(const Identity& identity, Object*& object) const;

  Contents* contents_;
};

// Binds `information` to `type`, replacing an earlier binding. On
// std::bad_alloc (a new type only) the table is unchanged.
QUARN_EXPORT void registerTypeInformation(ObjectType type, void* information);

// The pointer bound to `type`, or null when `type` was never registered.
QUARN_EXPORT void* getTypeInformation(ObjectType type);

}  // namespace Quarn

#endif  // QUARN_OBJECTS_H_
