/*
 * Checks the type descriptor: simple and qualified names, equality and hashing, and the dynamic
 * type of an object seen through a base. The small structs exist only to be named, nested or
 * derived from, so their names and nesting are part of the expected results.
 */
#include <gtest/gtest.h>

#include <unordered_set>

#include "Runtime/Object.h"
#include "Runtime/Type.h"

namespace Outer::Inner {
struct Machine {};
}  // namespace Outer::Inner
namespace Other {
// Shares its simple name with the other Machine, so only the namespace tells them apart.
struct Machine {};
}  // namespace Other
struct Holder {
    struct Nested {};
};
struct TopLevel {};
struct Base : Runtime::Object {};
struct Derived : Base {};

TEST(Type, NamesAreSimpleAndQualified) {
    struct Case {
        Runtime::Type type;
        const char* name;
        const char* fullName;
    } cases[] = {
        {Runtime::TypeOf<Outer::Inner::Machine>(), "Machine", "Outer::Inner::Machine"},
        {Runtime::TypeOf<Holder::Nested>(), "Nested", "Holder::Nested"},
        {Runtime::TypeOf<TopLevel>(), "TopLevel", "TopLevel"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.type.Name(), c.name);
        EXPECT_EQ(c.type.FullName(), c.fullName);
    }
}

TEST(Type, EqualityAndHashFollowTheClass) {
    auto a = Runtime::TypeOf<Outer::Inner::Machine>();
    auto b = Runtime::TypeOf<Outer::Inner::Machine>();
    auto other = Runtime::TypeOf<Other::Machine>();
    EXPECT_EQ(a, b);
    EXPECT_EQ(a.GetHashCode(), b.GetHashCode());
    EXPECT_FALSE(a == other);
    EXPECT_NE(a.GetHashCode(), other.GetHashCode());
    EXPECT_EQ(a.Name(), other.Name());
    // a and b are equal and take one place, other takes the second.
    std::unordered_set<Runtime::Type> set{a, b, other};
    EXPECT_EQ(set.size(), 2u);
    EXPECT_TRUE(Runtime::Type().IsEmpty());
    EXPECT_FALSE(Runtime::Type() == a);
}

TEST(Type, DynamicTypeIsTheMostDerived) {
    Derived d;
    // The static type here is Base, so a result of Derived must come from the object itself.
    const Base& asBase = d;
    EXPECT_EQ(Runtime::TypeOfObject(asBase), Runtime::TypeOf<Derived>());
    EXPECT_EQ(asBase.GetType().Name(), "Derived");
    Runtime::ObjectRef ref = std::make_shared<Derived>();
    EXPECT_TRUE(Runtime::As<Base>(ref));
}
