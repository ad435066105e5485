// The identity collections against models on the standard containers. The
// input is read as a sequence of operations on two of each container
// (IdentityList, Grouping, Morphism, IndexMap, ObjectIndexMap): insertions,
// removals, look-ups, copies, and walks with handles that step both ways
// while the walked list grows. After every operation the container's whole
// contents must equal its model's (CollectionModels.h).

#include <cstddef>
#include <cstdint>

#include "fuzz/CollectionModels.h"
#include "fuzz/FuzzInput.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  quarn_fuzz::Input in(data, size);
  quarn_fuzz::Lists lists;
  quarn_fuzz::Groupings groupings;
  quarn_fuzz::Morphisms morphisms;
  quarn_fuzz::IndexMaps indexMaps;
  quarn_fuzz::ObjectIndexMaps objectIndexMaps;
  while (!in.empty()) {
    switch (in.below(5)) {
      case 0:
        lists.step(in);
        break;
      case 1:
        groupings.step(in);
        break;
      case 2:
        morphisms.step(in);
        break;
      case 3:
        indexMaps.step(in);
        break;
      default:
        objectIndexMaps.step(in);
        break;
    }
  }
  return 0;
}
