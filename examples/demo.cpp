// A walk through Quarn.Base: fresh identities in their three text forms and
// back, then the typical road of an identified object: made, bound in a
// registry, found again, walked, merged into another registry and written out
// as the registry's report, with its kind's type information registered and
// fetched again. Exits 0 when everything came back as expected.

#include <Quarn/Base.h>

#include <cstdio>

namespace {

// Prints fresh identities in every form and reads each form back.
bool ShowIdentities() {
  for (int i = 0; i < 3; ++i) {
    const Quarn::Identity id;  // fresh from the generator

    unsigned char key[16];
    char text[37];
    char base64[23];
    int ints[4];
    id.key(key);
    id.string(text);
    id.base64(base64);
    Quarn::KeyToInts(key, ints);

    std::printf("identity %d\n", i + 1);
    std::printf("  hyphenated  %s\n", text);
    std::printf("  base64      %s\n", base64);
    std::printf("  integers    %d,%d,%d,%d\n", ints[0], ints[1], ints[2], ints[3]);

    // Each text form gives the same identity back.
    unsigned char fromInts[16];
    Quarn::KeyFromInts(ints, fromInts);
    const bool same = Quarn::Identity(text) == id && Quarn::Identity(base64) == id &&
                      Quarn::Identity(fromInts) == id;
    std::printf("  read back   %s\n", same ? "equal from every form" : "MISMATCH");
    if (!same) return false;
  }
  return true;
}

// This program's one kind of object, and the type information it keeps for
// the kind.
constexpr Quarn::ObjectType kNoteType = Quarn::ObjectType(1);
struct KindInfo {
  const char* name;
};
KindInfo noteInfo = {"Note"};

class Note final : public Quarn::Object {
 public:
  explicit Note(const char* text) : text_(text) {}  // a fresh identity
  Quarn::ObjectType objectType() const override { return kNoteType; }
  const char* text() const { return text_; }

 private:
  const char* text_;
};

struct DemoTag;

}  // namespace

// This program's way in to a registry's private binding and lookup.
template <>
class Quarn::ObjectMapAccess<DemoTag> {
 public:
  static void bind(ObjectMap& map, Object* object) { map.add2(object->id(), object); }
  static Object* find(const ObjectMap& map, const Identity& id) {
    Object* object = nullptr;
    map.findObject(id, object);
    return object;
  }
};

namespace {

using Registry = Quarn::ObjectMapAccess<DemoTag>;

struct StandardOutput : Quarn::IPrintStream {
  void print(const char* text) override { std::fputs(text, stdout); }
};

bool WalkTheTypicalRoad() {
  Quarn::registerTypeInformation(kNoteType, &noteInfo);

  Note milk("buy milk"), letter("post the letter"), plants("water the plants");
  Quarn::ObjectMap* today = Quarn::ObjectMap::create();
  Quarn::ObjectMap* tomorrow = Quarn::ObjectMap::create();
  Registry::bind(*today, &milk);
  Registry::bind(*today, &letter);
  Registry::bind(*tomorrow, &plants);

  // An identity travels as text and finds its object again.
  char base64[23];
  letter.id().base64(base64);
  bool ok = Registry::find(*today, Quarn::Identity(base64)) == &letter &&
            Registry::find(*tomorrow, plants.id()) == &plants &&
            Registry::find(*today, plants.id()) == nullptr;

  // Everything of tomorrow moves into today; tomorrow stays, empty.
  ok = today->merge(tomorrow, true) && ok;
  ok = ok && today->noOfObjects() == 3 && tomorrow->noOfObjects() == 0 &&
       Registry::find(*today, plants.id()) == &plants;

  std::printf("\nthe registry's objects, in address order\n");
  int walked = 0;
  const auto end = today->endObjects();
  for (auto at = today->beginObjects(); at != end; ++at, ++walked) {
    const Note* note = static_cast<const Note*>(*at);
    const auto* kind = static_cast<const KindInfo*>(Quarn::getTypeInformation(note->objectType()));
    ok = ok && kind == &noteInfo;
    std::printf("  %s: %s\n", kind != nullptr ? kind->name : "?", note->text());
  }
  ok = ok && walked == 3;

  std::printf("\n");
  StandardOutput out;
  today->dump(out);

  tomorrow->destroy();
  today->destroy();  // the notes are not touched
  return ok;
}

}  // namespace

int main() {
  if (!ShowIdentities()) return 1;
  if (!WalkTheTypicalRoad()) {
    std::printf("MISMATCH on the typical road\n");
    return 1;
  }
  return 0;
}
