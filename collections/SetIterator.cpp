// The ConstSetIterator instances of the collections.

#include "collections/SetIteratorDefinitions.h"

namespace Quarn {

template class ConstSetIterator<Identity>;
template class ConstSetIterator<IdentityList*>;

}  // namespace Quarn
