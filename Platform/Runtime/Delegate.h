#pragma once
// Comparable delegates: a call bound to an object and one of its member functions, or to a
// free function. Two delegates made separately for the same method of the same object compare
// equal, so a listener list can find and remove what was registered (std::function cannot).
//
//   Runtime::Delegate<void(int)> d(sharedObject, &Widget::OnValue);   // object + member function
//   Runtime::Delegate<void(int)> e(this, &Widget::OnValue);           // from inside a shared-owned object
//   Runtime::Delegate<void(int)> f(&FreeFunction);                    // free function
//   d == e;  d(42);
//
// Lifetime: a delegate bound to an object holds a shared reference to it, as the managed
// delegates this code models hold their target. A delegate can therefore never call into a freed
// object, and calling it costs no lock (a weak reference would have to be locked on every call).
// The price is that a registered delegate keeps its target alive: whoever registers one removes it
// again (an event group does that for its owner) to let the target go.
#include <concepts>
#include <cstddef>
#include <cstring>
#include <functional>
#include <memory>
#include <type_traits>
#include <typeinfo>
#include <utility>

#include "Runtime/Exceptions.h"

namespace Runtime {

template <class Signature>
class Delegate;

template <class R, class... Args>
class Delegate<R(Args...)> {
public:
    // An empty delegate: compares equal only to another empty one; calling it raises.
    Delegate() = default;
    Delegate(std::nullptr_t) {}

    // Binds a free function (or a lambda without captures, through unary +).
    template <class F>
        requires std::is_function_v<F> && std::is_invocable_r_v<R, F*, Args...>
    Delegate(F* function) {
        if (function == nullptr) return;
        Store(function);
        ops_ = &kOps<F*>;
        invoke_ = &InvokeFunction<F*>;
    }

    // Binds `method` of the shared object `object`; keeps the object alive.
    template <class T, class M>
        requires std::is_member_function_pointer_v<M> && std::is_invocable_r_v<R, M, T&, Args...>
    Delegate(std::shared_ptr<T> object, M method) {
        if (!object) throw ArgumentNullException("object", "A delegate needs an object to call its method on.");
        if (method == nullptr) throw ArgumentNullException("method", "A delegate needs a method to call.");
        object_ = object.get();
        identity_ = Identity(object.get());
        target_ = std::move(object);
        Store(method);
        ops_ = &kOps<M>;
        invoke_ = &InvokeMember<T, M>;
    }

    // Binds `method` of an object that is already shared-owned and derives from
    // std::enable_shared_from_this (so a class can bind its own methods: `Delegate(this, &X::F)`).
    template <class T, class M>
        requires std::is_member_function_pointer_v<M> && std::is_invocable_r_v<R, M, T&, Args...> &&
                 requires(T* t) { t->shared_from_this(); }
    Delegate(T* object, M method) : Delegate(Share(object), method) {}

    // Calls the bound function. Raises an invalid-operation error when the delegate is empty.
    R operator()(Args... args) const {
        if (invoke_ == nullptr) throw InvalidOperationException("The delegate is empty.");
        return invoke_(*this, std::forward<Args>(args)...);
    }

    explicit operator bool() const { return invoke_ != nullptr; }

    // Equal when both call the same method on the same object (or the same free function),
    // however and wherever each delegate was made.
    friend bool operator==(const Delegate& a, const Delegate& b) {
        if (a.ops_ == nullptr || b.ops_ == nullptr) return a.ops_ == b.ops_;
        if (a.identity_ != b.identity_) return false;
        if (a.ops_ != b.ops_ && a.ops_->methodType() != b.ops_->methodType()) return false;
        return a.ops_->sameMethod(a.method_, b.method_);
    }
    friend bool operator==(const Delegate& a, std::nullptr_t) { return !a; }

    // The bound object (empty for free functions and empty delegates).
    const std::shared_ptr<void>& Target() const { return target_; }

private:
    using Invoker = R (*)(const Delegate&, Args&&...);
    struct Ops {
        bool (*sameMethod)(const unsigned char*, const unsigned char*);
        const std::type_info& (*methodType)();
    };

    // Itanium member-function pointers take two words; a free-function pointer takes one.
    static constexpr std::size_t kMethodBytes = 2 * sizeof(void*);

    template <class M>
    void Store(M method) {
        static_assert(sizeof(M) <= kMethodBytes, "this member-function pointer is too large for a delegate");
        static_assert(std::is_trivially_copyable_v<M>);
        std::memcpy(method_, &method, sizeof(M));
    }
    template <class M>
    static M Load(const unsigned char* bytes) {
        M method;
        std::memcpy(&method, bytes, sizeof(M));
        return method;
    }

    // The address of the whole object, so one object bound through different bases is one identity.
    template <class T>
    static const void* Identity(T* object) {
        if constexpr (std::is_polymorphic_v<T>) return dynamic_cast<const void*>(object);
        else return static_cast<const void*>(object);
    }

    template <class T>
    static std::shared_ptr<T> Share(T* object) {
        if (object == nullptr) throw ArgumentNullException("object", "A delegate needs an object to call its method on.");
        // Aliasing: shares the ownership of the whole object, points at this part of it.
        return std::shared_ptr<T>(object->shared_from_this(), object);
    }

    template <class T, class M>
    static R InvokeMember(const Delegate& d, Args&&... args) {
        T* object = static_cast<T*>(const_cast<void*>(d.object_));
        return std::invoke(Load<M>(d.method_), *object, std::forward<Args>(args)...);
    }
    template <class F>
    static R InvokeFunction(const Delegate& d, Args&&... args) {
        return std::invoke(Load<F>(d.method_), std::forward<Args>(args)...);
    }
    template <class M>
    static bool SameMethod(const unsigned char* a, const unsigned char* b) {
        return Load<M>(a) == Load<M>(b);
    }
    template <class M>
    static const std::type_info& MethodType() {
        return typeid(M);
    }

    // One table per method-pointer type (member or free), shared by every delegate of that type.
    template <class M>
    static constexpr Ops kOps{&SameMethod<M>, &MethodType<M>};

    // What a call reads comes first, so it shares a cache line.
    Invoker invoke_ = nullptr;          // held here, not in ops_, to save a load on every call
    const void* object_ = nullptr;      // the object as the bound method's caller type
    alignas(void*) unsigned char method_[kMethodBytes]{};
    const void* identity_ = nullptr;    // the whole object's address, for equality
    const Ops* ops_ = nullptr;
    std::shared_ptr<void> target_;      // keeps the bound object alive
};

}  // namespace Runtime
