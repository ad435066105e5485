// Test support for the registry: the way in to its private members that the
// tests, the fuzz target and the benchmark share, a report stream that
// records what it is handed, the address form of the report, a concrete
// object class, and a cast of numbered objects and identities that lets a
// test state a registry's contents as small numbers.

#ifndef QUARN_TESTING_OBJECTMAPTESTING_H_
#define QUARN_TESTING_OBJECTMAPTESTING_H_

#include <algorithm>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "Quarn/Objects.h"

namespace quarn_test {

struct TestTag;

}  // namespace quarn_test

template <>
class Quarn::ObjectMapAccess<quarn_test::TestTag> {
 public:
  static void add(ObjectMap& map, const Identity& identity, Object* object) {
    map.add2(identity, object);
  }
  static bool find(const ObjectMap& map, const Identity& identity, Object*& object) {
    return map.findObject(identity, object);
  }
};

namespace quarn_test {

using Access = Quarn::ObjectMapAccess<TestTag>;

// Keeps the text of the last report it was handed and counts the calls.
class RecordingStream : public Quarn::IPrintStream {
 public:
  void print(const char* report) override {
    ++calls;
    text = report;
  }
  int calls = 0;
  std::string text;
};

// An address as the report writes it: 16 upper-case hexadecimal digits.
inline std::string Address(const void* address) {
  char text[17];
  std::snprintf(text, sizeof text, "%016" PRIX64,
                static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(address)));
  return text;
}

class Thing final : public Quarn::Object {
 public:
  Thing() = default;
  explicit Thing(const Quarn::Identity& identity) : Object(identity) {}
  Quarn::ObjectType objectType() const override { return Quarn::ObjectType(1); }
};

// A registry for the length of a scope.
class Registry {
 public:
  Registry() : map_(Quarn::ObjectMap::create()) {}
  ~Registry() { map_->destroy(); }
  Registry(const Registry&) = delete;
  Registry& operator=(const Registry&) = delete;

  Quarn::ObjectMap& operator*() const { return *map_; }
  Quarn::ObjectMap* operator->() const { return map_; }
  Quarn::ObjectMap* get() const { return map_; }

 private:
  Quarn::ObjectMap* map_;
};

inline std::vector<Quarn::Object*> Walk(const Quarn::ObjectMap& map) {
  std::vector<Quarn::Object*> walk;
  const auto end = map.endObjects();
  for (auto at = map.beginObjects(); at != end; ++at) walk.push_back(*at);
  return walk;
}

// Object numbers: 0, 1, ... for the cast's objects, and these.
constexpr int kNull = -1;      // a null object pointer
constexpr int kUnbound = -2;   // no binding
constexpr int kStranger = -3;  // a pointer the cast did not make

// A registry's contents, seen through a cast: per cast identity the number of
// its object, the numbers of the objects walked, and the count of bindings.
struct State {
  std::vector<int> bound;
  std::vector<int> walk;
  std::uint64_t count = 0;

  bool operator==(const State& other) const {
    return bound == other.bound && walk == other.walk && count == other.count;
  }
};

inline std::ostream& operator<<(std::ostream& out, const State& state) {
  out << "bound {";
  for (int n : state.bound) out << ' ' << n;
  out << " } walk {";
  for (int n : state.walk) out << ' ' << n;
  return out << " } count " << state.count;
}

// `size` objects and as many identities, numbered alike; identity i has the
// key byte 0 = i + 1, so identity numbers follow identity order.
class Cast {
 public:
  explicit Cast(int size) {
    for (int i = 0; i < size; ++i) {
      objects_.push_back(std::make_unique<Thing>());
      const unsigned char key[16] = {static_cast<unsigned char>(i + 1)};
      identities_.push_back(Quarn::Identity(key));
    }
  }

  Quarn::Object* object(int number) const {
    return number == kNull ? nullptr : objects_.at(static_cast<std::size_t>(number)).get();
  }
  const Quarn::Identity& id(int number) const {
    return identities_.at(static_cast<std::size_t>(number));
  }

  int numberOf(const Quarn::Object* object) const {
    if (object == nullptr) return kNull;
    for (std::size_t i = 0; i < objects_.size(); ++i) {
      if (objects_[i].get() == object) return static_cast<int>(i);
    }
    return kStranger;
  }

  // Binds identity `id` to object `object` (numbers).
  void add(Quarn::ObjectMap& map, int id, int object) const {
    Access::add(map, this->id(id), this->object(object));
  }

  State stateOf(const Quarn::ObjectMap& map) const {
    State state;
    for (const Quarn::Identity& identity : identities_) {
      Quarn::Object* object = nullptr;
      state.bound.push_back(Access::find(map, identity, object) ? numberOf(object) : kUnbound);
    }
    for (Quarn::Object* object : Walk(map)) state.walk.push_back(numberOf(object));
    state.count = map.noOfObjects();
    return state;
  }

  // The state with these bindings (per identity) and these objects walked,
  // in whatever order the walk visits them.
  State expect(std::vector<int> bound, std::vector<int> walk) const {
    State state;
    state.bound = std::move(bound);
    state.bound.resize(identities_.size(), kUnbound);
    state.walk = std::move(walk);
    std::sort(state.walk.begin(), state.walk.end(), [this](int a, int b) {
      return std::less<const Quarn::Object*>()(object(a), object(b));
    });
    state.count = static_cast<std::uint64_t>(
        std::count_if(state.bound.begin(), state.bound.end(), [](int n) { return n != kUnbound; }));
    return state;
  }

 private:
  std::vector<std::unique_ptr<Thing>> objects_;
  std::vector<Quarn::Identity> identities_;
};

}  // namespace quarn_test

#endif  // QUARN_TESTING_OBJECTMAPTESTING_H_
