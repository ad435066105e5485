// Identified objects: identities fixed at construction, and destruction
// through the interface.

#include <gtest/gtest.h>

#include <Quarn/Objects.h>

namespace {

// Checks that an object keeps the identity it received at construction and that deleting it
// through an interface reaches the concrete destructor. This smallest concrete object either lets
// its base make an identity or hands one on, and adds one to the test's counter when destroyed.
// The counter must outlive the object, so the tests declare it first.
class Counted : public Quarn::Object {
 public:
  explicit Counted(int* destroyed) : destroyed_(destroyed) {}
  Counted(int* destroyed, const Quarn::Identity& id) : Quarn::Object(id), destroyed_(destroyed) {}
  ~Counted() override { ++*destroyed_; }
  Quarn::ObjectType objectType() const override { return Quarn::ObjectType(-7); }

 private:
  int* destroyed_;
};

TEST(Object, DefaultConstructionGivesFreshStableIdentities) {
  int destroyed = 0;
  const Counted a(&destroyed), b(&destroyed);
  EXPECT_NE(a.id(), b.id());
  EXPECT_FALSE(a.id().isNull());
  // Equal addresses show that id() refers to an identity stored in the object and does not make
  // one for each call.
  EXPECT_EQ(&a.id(), &a.id());
  const Quarn::Identity copy = a.id();
  EXPECT_EQ(copy, a.id());
}

// A null identity is not replaced by a fresh one, and nothing stops two objects from sharing an
// identity.
TEST(Object, GivenIdentityIsKeptAsIs) {
  int destroyed = 0;
  const Quarn::Identity null(Quarn::NullKey);
  const Counted fromNull(&destroyed, null);
  EXPECT_TRUE(fromNull.id().isNull());
  const Quarn::Identity shared;
  const Counted x(&destroyed, shared), y(&destroyed, shared);
  EXPECT_EQ(shared, x.id());
  EXPECT_EQ(shared, y.id());
  EXPECT_EQ(Quarn::ObjectType(-7), x.objectType());
}

TEST(Object, DeletingThroughIUniqueRunsTheConcreteDestructor) {
  int destroyed = 0;
  Quarn::IUnique* unique = new Counted(&destroyed);
  const Quarn::Identity id = unique->id();
  EXPECT_FALSE(id.isNull());
  // Well defined only because the interface's destructor is virtual; the count of one shows that
  // the concrete destructor ran exactly once.
  delete unique;
  EXPECT_EQ(1, destroyed);
}

TEST(Object, IdentityFromAnObjectCopiesItsIdentity) {
  int destroyed = 0;
  const Quarn::Identity given;
  const Counted thing(&destroyed, given);
  const Quarn::Identity id(&thing);
  EXPECT_EQ(given, id);
  const Counted fresh(&destroyed);
  EXPECT_EQ(fresh.id(), Quarn::Identity(&fresh));
}

}  // namespace
