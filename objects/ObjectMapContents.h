// The contents behind an ObjectMap handle, shared by the registry's members
// and its report.

#ifndef QUARN_OBJECTS_OBJECTMAPCONTENTS_H_
#define QUARN_OBJECTS_OBJECTMAPCONTENTS_H_

#include <functional>  // std::less
#include <map>         // std::map, the identity map
#include <utility>     // std::pair

#include "Quarn/Collections.h"
#include "Quarn/Objects.h"
#include "collections/PooledTrees.h"  // the node pool

namespace Quarn {

// Two ordered trees, each drawing its nodes from a pool of its own. The pools
// are declared first so that they outlive the trees that use them.
struct ObjectMap::Contents {
  using IdentityMap = std::map<Identity, Object*, std::less<Identity>,
                               internal::PoolAllocator<std::pair<const Identity, Object*>>>;
  using ObjectSet = internal::OrderedSet<Object*>::type;

  Contents()
      : identities(std::less<Identity>(), IdentityMap::allocator_type(&identityPool)),
        objects(std::less<Object*>(), ObjectSet::allocator_type(&objectPool)) {}
  Contents(const Contents&) = delete;
  Contents& operator=(const Contents&) = delete;

  internal::NodePool identityPool;
  internal::NodePool objectPool;
  // Bindings: each identity at most once, in identity order.
  IdentityMap identities;
  // The objects offered, each at most once, in address order; what the walk
  // visits.
  ObjectSet objects;
};

}  // namespace Quarn

#endif  // QUARN_OBJECTS_OBJECTMAPCONTENTS_H_
