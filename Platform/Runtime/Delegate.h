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
#include <cstdint>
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
        call_ = &InvokeFunction<F*>;
    }

    // Binds `method` of the shared object `object`; keeps the object alive.
    template <class T, class M>
        requires std::is_member_function_pointer_v<M> && std::is_invocable_r_v<R, M, T&, Args...>
    Delegate(std::shared_ptr<T> object, M method) {
        if (!object) throw ArgumentNullException("object", "A delegate needs an object to call its method on.");
        if (method == nullptr) throw ArgumentNullException("method", "A delegate needs a method to call.");
        identity_ = Identity(object.get());
        Store(method);
        ops_ = &kOps<M>;
        if (!BindDirect<T>(object.get(), method)) call_ = &InvokeMember<T, M>;
        target_ = std::move(object);
    }

    // Binds `method` of an object that is already shared-owned and derives from
    // std::enable_shared_from_this (so a class can bind its own methods: `Delegate(this, &X::F)`).
    template <class T, class M>
        requires std::is_member_function_pointer_v<M> && std::is_invocable_r_v<R, M, T&, Args...> &&
                 requires(T* t) { t->shared_from_this(); }
    Delegate(T* object, M method) : Delegate(Share(object), method) {}

    // Calls the bound function. Raises an invalid-operation error when the delegate is empty.
    R operator()(Args... args) const {
        // A direct binding hands its function the object; every other one reads this delegate.
        return call_(self_ != nullptr ? self_ : static_cast<const void*>(this), std::forward<Args>(args)...);
    }

    explicit operator bool() const { return ops_ != nullptr; }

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

    // True when a call goes straight to the bound method (see BindDirect); for tests.
    bool CallsDirectly() const { return self_ != nullptr; }

private:
    // Every call goes through one of these. Its first argument is the object for a direct binding
    // and the delegate itself otherwise.
    using Caller = R (*)(const void*, Args...);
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

    // The class a member-function pointer belongs to, when the method takes exactly this
    // delegate's parameters and returns its result (const and noexcept allowed); void otherwise.
    template <class M>
    struct ExactClass {
        using type = void;
    };
    template <class C>
    struct ExactClass<R (C::*)(Args...)> { using type = C; };
    template <class C>
    struct ExactClass<R (C::*)(Args...) const> { using type = C; };
    template <class C>
    struct ExactClass<R (C::*)(Args...) noexcept> { using type = C; };
    template <class C>
    struct ExactClass<R (C::*)(Args...) const noexcept> { using type = C; };

    // A direct binding resolves the member-function pointer once, when the delegate is made: the
    // function it names (looked up in the object's virtual table when it is virtual: the object's
    // type cannot change while the delegate keeps it alive) and the object address it expects.
    // A call is then one indirect call into the method itself rather than a call into a helper
    // that decodes the pointer and calls again, which is most of a delegate call's cost.
    //
    // This reads the x86-64 Itanium representation {function address or 1 + virtual-table
    // offset, object adjustment} and calls a member function as a plain function whose first
    // argument is the object, which that ABI makes identical. Only for a result that comes back
    // in registers or not at all; elsewhere (and for other platforms) the helper path is used.
    template <class T, class M>
    bool BindDirect([[maybe_unused]] T* object, [[maybe_unused]] M method) {
#if defined(__x86_64__) && defined(__GNUC__) && !defined(_WIN32)
        using C = typename ExactClass<M>::type;
        if constexpr (!std::is_void_v<C> && (std::is_void_v<R> || std::is_scalar_v<R>) && sizeof(M) == 2 * sizeof(std::ptrdiff_t)) {
            std::ptrdiff_t words[2];
            std::memcpy(words, &method, sizeof words);
            // The object as the method's class sees it: the conversion the call would make, then
            // the pointer's own adjustment.
            C* asClass = object;
            const char* self = reinterpret_cast<const char*>(asClass) + words[1];
            std::uintptr_t function = static_cast<std::uintptr_t>(words[0]);
            if ((function & 1u) != 0) {
                const char* table = *reinterpret_cast<const char* const*>(self);
                std::memcpy(&function, table + (function - 1), sizeof function);
            }
            call_ = reinterpret_cast<Caller>(function);
            self_ = self;
            return true;
        }
#endif
        return false;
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

    static const Delegate& Self(const void* self) { return *static_cast<const Delegate*>(self); }

    template <class T, class M>
    static R InvokeMember(const void* self, Args... args) {
        const Delegate& d = Self(self);
        T* object = static_cast<T*>(d.target_.get());
        return std::invoke(Load<M>(d.method_), *object, std::forward<Args>(args)...);
    }
    template <class F>
    static R InvokeFunction(const void* self, Args... args) {
        return std::invoke(Load<F>(Self(self).method_), std::forward<Args>(args)...);
    }
    [[noreturn]] static R InvokeEmpty(const void*, Args...) { throw InvalidOperationException("The delegate is empty."); }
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
    Caller call_ = &InvokeEmpty;
    const void* self_ = nullptr;        // the object a direct binding hands its function; else null
    alignas(void*) unsigned char method_[kMethodBytes]{};
    const void* identity_ = nullptr;    // the whole object's address, for equality
    const Ops* ops_ = nullptr;
    std::shared_ptr<void> target_;      // keeps the bound object alive; the object as T for InvokeMember
};

}  // namespace Runtime
