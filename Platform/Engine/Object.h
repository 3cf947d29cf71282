#pragma once
// Engine objects and the handles through which code holds them. A handle shares
// ownership and tests as empty once the engine has destroyed the object, so nothing
// ever dangles: using a destroyed object through a handle raises instead of reading freed memory.
#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>

#include "Runtime/Exceptions.h"
#include "Runtime/Object.h"

namespace Engine {

class World;
template <class T>
class Handle;

// Common base of scene objects, their components and assets.
class Object : public Runtime::Object, public std::enable_shared_from_this<Object> {
public:
    explicit Object(std::string name = {});
    ~Object() override;
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    const std::string& Name() const;
    void SetName(std::string name);
    // Unique per object for the life of the process (given when it is first asked for).
    std::int64_t InstanceId() const;
    bool IsDestroyed() const { return destroyed_; }
    bool IsAlive() const override { return !destroyed_; }

protected:
    // Runs once when the engine destroys the object; release what it holds here.
    virtual void OnEngineDestroy() {}

private:
    friend void Destroy(const Handle<Object>& object);
    friend void DestroyNow(const std::shared_ptr<Object>& object);
    // Only what the engine reads all the time lives in the object: its name and instance id are
    // kept in a table of their own (see Object.cpp), so that the base stays small and the fields
    // of a behaviour share the first cache line with its type's dispatch pointer.
    bool destroyed_ = false;
    bool destroyQueued_ = false;
    mutable std::uint32_t identity_ = 0;  // its entry in that table; 0: none
};

// Thrown when a destroyed or empty object is used through a handle.
class MissingObjectException : public Runtime::InvalidOperationException {
public:
    using Runtime::InvalidOperationException::InvalidOperationException;
};

// A shared handle to an engine object (or to any Runtime::Object) that tests as empty once
// the object is destroyed.
template <class T>
class [[nodiscard]] Handle {
public:
    Handle() = default;
    Handle(std::nullptr_t) {}
    explicit Handle(std::shared_ptr<T> object) : object_(std::move(object)) {}
    template <class U>
        requires std::is_convertible_v<U*, T*>
    Handle(const Handle<U>& other) : object_(other.Shared()) {}

    // True while the object exists and has not been destroyed.
    explicit operator bool() const { return object_ && object_->IsAlive(); }
    // The object, or null when it is missing or destroyed.
    T* Get() const { return *this ? object_.get() : nullptr; }
    T* operator->() const { return &Checked(); }
    T& operator*() const { return Checked(); }
    // The shared pointer as held, even when the object was destroyed.
    const std::shared_ptr<T>& Shared() const { return object_; }
    operator Runtime::ObjectRef() const { return object_; }
    void Reset() { object_.reset(); }

    // The same object as a U when it is one and alive, else an empty handle.
    template <class U>
    Handle<U> As() const {
        auto cast = std::dynamic_pointer_cast<U>(object_);
        if (!cast || !cast->IsAlive()) return {};
        return Handle<U>(std::move(cast));
    }

    // The engine's equality: two missing or destroyed objects are equal, else identity.
    template <class U>
    bool operator==(const Handle<U>& other) const {
        const void* a = Get();
        const void* b = other.Get();
        if (a == nullptr || b == nullptr) return a == b;
        return dynamic_cast<const Runtime::Object*>(Get()) == dynamic_cast<const Runtime::Object*>(other.Get());
    }
    bool operator==(std::nullptr_t) const { return !*this; }

private:
    T& Checked() const {
        if (!*this) throw MissingObjectException("The object has been destroyed or was never set.");
        return *object_;
    }
    std::shared_ptr<T> object_;
};

// A handle to an object that is already held by some handle (from inside its own methods).
template <class T>
Handle<T> HandleOf(T* object) {
    if (object == nullptr) return {};
    return Handle<T>(std::static_pointer_cast<T>(std::shared_ptr<Object>(object->shared_from_this())));
}

// A handle to an untyped object taken as T when it is one and alive ("is it a T of any kind").
template <class T>
Handle<T> Cast(const Runtime::ObjectRef& object) {
    return Handle<T>(Runtime::As<T>(object));
}

// Destroys the object at the end of the current frame (or of the next frame when called between frames).
void Destroy(const Handle<Object>& object);
// Destroys the object now: handles test empty when this returns.
void DestroyNow(const std::shared_ptr<Object>& object);
inline void DestroyNow(const Handle<Object>& object) { DestroyNow(object.Shared()); }

}  // namespace Engine
