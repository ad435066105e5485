// The ConstSetIterator instance that walks the objects of a registry.

#include "Quarn/Objects.h"
#include "collections/SetIteratorDefinitions.h"

namespace Quarn {

template class ConstSetIterator<Object*>;
template void internal::KeepInlineCopies<Object*>();

}  // namespace Quarn
