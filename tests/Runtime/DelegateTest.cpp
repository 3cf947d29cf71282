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

// Classes whose methods sit at different places: a second base (the object address must be
// adjusted), virtual methods (found in the object's own table), a virtual base, and methods
// whose parameters differ from the delegate's (called through the general path).
struct Log {
    std::vector<std::string> calls;
};
struct First {
    virtual ~First() = default;
    long firstPad = 0;
    virtual void Tag(int) {}
};
struct Second {
    virtual ~Second() = default;
    Log* log = nullptr;
    void Plain(int v) { log->calls.push_back("Second::Plain" + std::to_string(v) + Where()); }
    void Fixed(int v) const noexcept { log->calls.push_back("Second::Fixed" + std::to_string(v) + Where()); }
    virtual void Hook(int v) { log->calls.push_back("Second::Hook" + std::to_string(v) + Where()); }
    void ByValue(long v) { log->calls.push_back("Second::ByValue" + std::to_string(v) + Where()); }
    // Which object the method runs on, so a wrongly adjusted object shows.
    std::string Where() const { return self == this ? "" : " on a wrong object"; }
    const Second* self = this;
};
struct Both : First, Second {
    void Hook(int v) override { log->calls.push_back("Both::Hook" + std::to_string(v) + Where()); }
    void Own(int v) { log->calls.push_back("Both::Own" + std::to_string(v) + (firstPad == 7 ? "" : " on a wrong object")); }
};
struct Shared : virtual Second {
    void Hook(int v) override { log->calls.push_back("Shared::Hook" + std::to_string(v) + Where()); }
};
struct Diamond : Shared, First {};

TEST(Delegate, CallsReachTheRightMethodOnTheRightObject) {
    Log log;
    auto both = std::make_shared<Both>();
    both->log = &log;
    both->firstPad = 7;
    auto diamond = std::make_shared<Diamond>();
    diamond->log = &log;
    std::shared_ptr<Second> bothAsSecond = both;
    struct Case {
        const char* what;
        D delegate;
        const char* call;
        bool direct;
    };
    const Case cases[] = {
        {"method of a second base", D(both, &Second::Plain), "Second::Plain1", true},
        {"const noexcept method of a second base", D(both, &Second::Fixed), "Second::Fixed1", true},
        {"virtual method, overridden", D(both, &Second::Hook), "Both::Hook1", true},
        {"virtual method through the base's pointer", D(bothAsSecond, &Second::Hook), "Both::Hook1", true},
        {"the class's own method", D(both, &Both::Own), "Both::Own1", true},
        {"base method as a pointer of the derived class",
         D(both, static_cast<void (Both::*)(int)>(&Second::Plain)), "Second::Plain1", true},
        {"virtual method as a pointer of the derived class",
         D(both, static_cast<void (Both::*)(int)>(&Second::Hook)), "Both::Hook1", true},
        {"virtual method of a virtual base", D(diamond, &Second::Hook), "Shared::Hook1", true},
        {"plain method of a virtual base", D(diamond, &Second::Plain), "Second::Plain1", true},
        {"parameter of another type", D(both, &Second::ByValue), "Second::ByValue1", false},
    };
    for (const auto& c : cases) {
        log.calls.clear();
        c.delegate(1);
        EXPECT_EQ(log.calls, std::vector<std::string>{c.call}) << c.what;
#if defined(__x86_64__) && defined(__GNUC__) && !defined(_WIN32)
        EXPECT_EQ(c.delegate.CallsDirectly(), c.direct) << c.what;
#endif
        // A copy calls the same, and equals the original and a delegate made again.
        const D copy = c.delegate;
        log.calls.clear();
        copy(1);
        EXPECT_EQ(log.calls, std::vector<std::string>{c.call}) << c.what << " (copy)";
        EXPECT_TRUE(copy == c.delegate) << c.what;
    }
    EXPECT_TRUE(D(both, &Second::Hook) == D(bothAsSecond, &Second::Hook));
    EXPECT_FALSE(D(both, &Second::Hook) == D(both, &Second::Plain));
}

// Parameters of class type taken by value go through a direct call as they go into the method
// itself: each arrives whole and is released once.
TEST(Delegate, ParametersByValueArriveWholeAndAreReleasedOnce) {
    struct Sink : std::enable_shared_from_this<Sink> {
        std::string text;
        long seen = 0;
        void Take(std::string t, std::shared_ptr<int> p) {
            text = t;
            seen = p.use_count();
        }
    };
    auto sink = std::make_shared<Sink>();
    Runtime::Delegate<void(std::string, std::shared_ptr<int>)> d(sink, &Sink::Take);
#if defined(__x86_64__) && defined(__GNUC__) && !defined(_WIN32)
    EXPECT_TRUE(d.CallsDirectly());
#endif
    auto shared = std::make_shared<int>(5);
    const std::string longText(100, 'x');  // beyond the string's inline buffer
    d(longText, shared);
    EXPECT_EQ(sink->text, longText);
    EXPECT_GE(sink->seen, 2);
    EXPECT_EQ(shared.use_count(), 1) << "the copy made for the call was released";
}

TEST(Delegate, ResultsComeBack) {
    struct Source : std::enable_shared_from_this<Source> {
        int base = 40;
        int Plus(int v) { return base + v; }
        virtual ~Source() = default;
        virtual double Half(int v) const { return v / 2.0; }
        std::string Name(int v) { return "n" + std::to_string(v + base); }
    };
    auto s = std::make_shared<Source>();
    EXPECT_EQ(Runtime::Delegate<int(int)>(s, &Source::Plus)(2), 42);
    EXPECT_EQ(Runtime::Delegate<double(int)>(s, &Source::Half)(3), 1.5);
    EXPECT_EQ(Runtime::Delegate<std::string(int)>(s, &Source::Name)(2), "n42");
    EXPECT_THROW(Runtime::Delegate<int(int)>()(1), Runtime::InvalidOperationException);
}

}  // namespace
