// The process-wide table of type information per kind of object.

#include <map>  // std::map, the table

#include "Quarn/Objects.h"

namespace Quarn {
namespace {

using TypeTable = std::map<ObjectType, void*>;

// The table comes into being at its first use, so it is there for a static
// initialiser of any unit, whichever unit is initialised first, and it is
// destroyed after every static object whose construction used it.
TypeTable& Table() {
  static TypeTable table;
  return table;
}

// Creates the empty table while the library is loaded, before the static
// objects of the units that link against it.
[[maybe_unused]] const TypeTable& kLoadedTable = Table();

}  // namespace

void registerTypeInformation(ObjectType type, void* information) {
  // A new type allocates its node before the table changes; a present one
  // only has its pointer replaced.
  Table().insert_or_assign(type, information);
}

void* getTypeInformation(ObjectType type) {
  const TypeTable& table = Table();
  const auto found = table.find(type);
  return found == table.end() ? nullptr : found->second;
}

}  // namespace Quarn
