// The ConstSetIterator instances of the collections.

#include "collections/SetIteratorDefinitions.h"

namespace Quarn {

template class ConstSetIterator<Identity>;
template class ConstSetIterator<IdentityList*>;
template void internal::KeepInlineCopies<Identity>();
template void internal::KeepInlineCopies<IdentityList*>();

}  // namespace Quarn
