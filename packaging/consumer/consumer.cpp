// A tiny outside consumer of Quarn.Base, built against an installed or
// unpacked copy (find_package, pkg-config) or with add_subdirectory: it makes
// a fresh identity, reads its text forms back, keeps it in a list that it
// walks and binds an object in a registry, and checks that the library it
// runs with is the version of the headers it was built with. Prints one line
// and exits 0 when all came back.

#include <Quarn/Base.h>

#include <cstdio>
#include <cstring>

namespace {

struct Note : Quarn::Object {
  Quarn::ObjectType objectType() const override { return Quarn::ObjectType(7); }
};

struct ConsumerTag;

}  // namespace

template <>
class Quarn::ObjectMapAccess<ConsumerTag> {
 public:
  static void bind(ObjectMap& map, Object* object) { map.add2(object->id(), object); }
  static Object* find(const ObjectMap& map, const Identity& id) {
    Object* object = nullptr;
    map.findObject(id, object);
    return object;
  }
};

int main() {
  const Quarn::Identity id;
  char text[37];
  char base64[23];
  id.string(text);
  id.base64(base64);
  bool ok = !id.isNull() && Quarn::Identity(text) == id && Quarn::Identity(base64) == id;

  // The list walked with its handles (their members are called from here,
  // so a consumer built without optimisation links them from the library).
  const Quarn::Identity later;
  Quarn::IdentityList* list = Quarn::IdentityList::create();
  ok = ok && list->add(later) && list->add(id) && list->contains(id) &&
       list->noOfIdentities() == 2;
  const Quarn::Identity expected[] = {id < later ? id : later, id < later ? later : id};
  int walked = 0;
  for (Quarn::ConstSetIterator<Quarn::Identity> at = list->begin(); at != list->end(); ++at) {
    ok = ok && walked < 2 && *at == expected[walked];
    ++walked;
  }
  ok = ok && walked == 2;
  list->destroy();

  Note note;
  Quarn::ObjectMap* map = Quarn::ObjectMap::create();
  Quarn::ObjectMapAccess<ConsumerTag>::bind(*map, &note);
  ok = ok && Quarn::ObjectMapAccess<ConsumerTag>::find(*map, note.id()) == &note;
  map->destroy();

  ok = ok && std::strcmp(Quarn::LibraryVersion(), QUARN_VERSION_STRING) == 0;

  std::printf("consumer %s %s\n", ok ? "ok" : "FAILED", text);
  return ok ? 0 : 1;
}
