// The identified-object base classes.

#include "Quarn/Objects.h"

namespace Quarn {

IUnique::~IUnique() = default;

// Copies the object's identity through the delegated copy constructor. The pointer is dereferenced
// at once, so it must not be null.
Identity::Identity(const Object* object) : Identity(object->id()) {}

Object::Object() : identity_() {}

Object::Object(const Identity& identity) : identity_(identity) {}

Object::~Object() = default;

const Identity& Object::id() const { return identity_; }

IPrintStream::~IPrintStream() = default;

}  // namespace Quarn
