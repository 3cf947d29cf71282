#include "Runtime/Delegate.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

struct Counter : std::enable_shared_from_this<Counter> {
    std::vector<std::string> calls;
    void Add(int v) { calls.push_back("Add" + std::to_string(v)); }
    void Other(int v) { calls.push_back("Other" + std::to_string(v)); }
    void Const(int v) const { (void)v; }
    Runtime::Delegate<void(int)> Self() { return {this, &Counter::Add}; }
};

struct Base {
    virtual ~Base() = default;
    virtual void Hit(int) { ++baseHits; }
    int baseHits = 0;
};
struct Derived : Base {
    void Hit(int) override { ++derivedHits; }
    int derivedHits = 0;
};

int freeCalls = 0;
void FreeA(int) { ++freeCalls; }
void FreeB(int) {}

using D = Runtime::Delegate<void(int)>;

TEST(Delegate, EqualityFollowsObjectAndMethod) {
    auto a = std::make_shared<Counter>();
    auto b = std::make_shared<Counter>();
    struct Case {
        const char* what;
        D left, right;
        bool equal;
    };
    const Case cases[] = {
        {"same object, same method, made twice", D(a, &Counter::Add), D(a, &Counter::Add), true},
        {"made from a shared pointer and from this", D(a, &Counter::Add), a->Self(), true},
        {"same object, other method", D(a, &Counter::Add), D(a, &Counter::Other), false},
        {"other object, same method", D(a, &Counter::Add), D(b, &Counter::Add), false},
        {"const method", D(a, &Counter::Const), D(a, &Counter::Const), true},
        {"same free function", D(&FreeA), D(&FreeA), true},
        {"other free function", D(&FreeA), D(&FreeB), false},
        {"free function and member", D(&FreeA), D(a, &Counter::Add), false},
        {"empty and empty", D(), D(nullptr), true},
        {"empty and bound", D(), D(&FreeA), false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.left == c.right, c.equal) << c.what;
        EXPECT_EQ(c.right == c.left, c.equal) << c.what;
    }
}

TEST(Delegate, OneObjectThroughDifferentPointersIsOneTarget) {
    auto derived = std::make_shared<Derived>();
    std::shared_ptr<Base> asBase = derived;
    D viaDerived(derived, &Base::Hit);
    D viaBase(asBase, &Base::Hit);
    EXPECT_TRUE(viaDerived == viaBase);
    viaBase(1);  // virtual dispatch reaches the override
    EXPECT_EQ(derived->derivedHits, 1);
    EXPECT_EQ(derived->baseHits, 0);
}

TEST(Delegate, CallsAndKeepsTargetAlive) {
    auto target = std::make_shared<Counter>();
    std::weak_ptr<Counter> watch = target;
    D d(target, &Counter::Add);
    target.reset();
    ASSERT_FALSE(watch.expired());
    d(7);
    EXPECT_EQ(watch.lock()->calls, std::vector<std::string>{"Add7"});
    d = nullptr;
    EXPECT_TRUE(watch.expired());

    freeCalls = 0;
    D f(&FreeA);
    f(1);
    EXPECT_EQ(freeCalls, 1);
}

TEST(Delegate, BadBindingsRaiseClearErrors) {
    std::shared_ptr<Counter> none;
    EXPECT_THROW(D(none, &Counter::Add), Runtime::ArgumentNullException);
    EXPECT_THROW(D(static_cast<Counter*>(nullptr), &Counter::Add), Runtime::ArgumentNullException);
    auto a = std::make_shared<Counter>();
    EXPECT_THROW(D(a, static_cast<void (Counter::*)(int)>(nullptr)), Runtime::ArgumentNullException);
    Counter unshared;
    EXPECT_THROW(unshared.Self(), std::bad_weak_ptr);
    EXPECT_THROW(D()(1), Runtime::InvalidOperationException);
    EXPECT_FALSE(D(static_cast<void (*)(int)>(nullptr)));
}

}  // namespace
