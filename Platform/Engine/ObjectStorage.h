#pragma once
// Storage for the engine's many small objects of one type (scene objects, transforms,
// behaviours), so that the objects the frame loop walks in creation order lie one after another
// in memory instead of scattered between other allocations. Objects are made with
// std::allocate_shared and a PooledAllocator: ownership, handles and lifetimes are exactly those
// of std::make_shared; only where the bytes come from differs.
#include <atomic>
#include <cstddef>
#include <memory>
#include <new>
#include <typeinfo>

namespace Engine {

namespace detail {

// A lock for the engine's object book-keeping (pools, names): held for a few instructions, nearly
// always by the main thread alone, so taking it is one atomic exchange and giving it back one
// store, where a mutex costs a call and two atomic operations each way. Waiters spin.
class SpinLock {
public:
    void lock() noexcept {
        while (held_.exchange(true, std::memory_order_acquire)) {
            while (held_.load(std::memory_order_relaxed)) __builtin_ia32_pause();
        }
    }
    void unlock() noexcept { held_.store(false, std::memory_order_release); }

private:
    std::atomic<bool> held_{false};
};

// Fixed-size blocks carved from large chunks; a freed block is reused by the next allocation.
// One pool per type, process-wide and never destroyed (objects released by static destructors at
// exit still give their blocks back). Safe to use from any thread.
class BlockPool {
public:
    // The pool for blocks of `size` bytes aligned to `align`, for objects of the type named `type`.
    static BlockPool& For(const std::type_info& type, std::size_t size, std::size_t align);
    void* Allocate();
    void Free(void* block) noexcept;

    BlockPool(std::size_t size, std::size_t align);
    ~BlockPool();
    BlockPool(const BlockPool&) = delete;
    BlockPool& operator=(const BlockPool&) = delete;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace detail

// A type that declares `static constexpr bool kPooledOnCacheLine = true` is pooled with each
// object at the start of a cache line, without raising the type's own alignment (which would
// also align every coroutine frame and container element that holds one).
template <class T>
concept PooledOnCacheLine = requires {
    requires T::kPooledOnCacheLine;
};

// An allocator for std::allocate_shared that takes single objects from the type's BlockPool.
template <class T>
class PooledAllocator {
public:
    using value_type = T;
    PooledAllocator() noexcept = default;
    template <class U>
    PooledAllocator(const PooledAllocator<U>&) noexcept {}

    T* allocate(std::size_t n) {
        if (n != 1) return std::allocator<T>().allocate(n);
        return static_cast<T*>(Pool().Allocate());
    }
    void deallocate(T* p, std::size_t n) noexcept {
        if (n != 1) {
            std::allocator<T>().deallocate(p, n);
            return;
        }
        Pool().Free(p);
    }
    template <class U>
    bool operator==(const PooledAllocator<U>&) const noexcept { return true; }

private:
    static detail::BlockPool& Pool() {
        // Looked up by type name and size, so the same type gets the same pool from every library.
        constexpr std::size_t align = PooledOnCacheLine<T> && alignof(T) < 64 ? 64 : alignof(T);
        static detail::BlockPool& pool = detail::BlockPool::For(typeid(T), sizeof(T), align);
        return pool;
    }
};

// Gives a pooled object's block back to its pool after destroying the object.
template <class T>
struct PooledDelete {
    void operator()(T* object) const noexcept {
        object->~T();
        PooledAllocator<T>().deallocate(object, 1);
    }
};

// Makes a T in pooled storage, shared as std::make_shared<T> would make it. For a type pooled on
// cache lines (behaviours) or aligned to one (transforms) the object and the shared pointer's
// counts are two blocks from two pools: in one block the counts would push the object off the
// start of its line, or take a line of their own in front of each object, and a walk over the
// objects in memory order would step over every other line. Other types keep the counts in front
// of the object, in one block.
template <class T, class... Args>
std::shared_ptr<T> MakePooled(Args&&... args) {
    if constexpr (alignof(T) <= alignof(std::max_align_t) && !PooledOnCacheLine<T>) {
        return std::allocate_shared<T>(PooledAllocator<T>(), std::forward<Args>(args)...);
    } else {
        PooledAllocator<T> allocator;
        T* block = allocator.allocate(1);
        try {
            ::new (static_cast<void*>(block)) T(std::forward<Args>(args)...);
        } catch (...) {
            allocator.deallocate(block, 1);
            throw;
        }
        // Should the counts' block fail to allocate, the constructor destroys the object itself.
        return std::shared_ptr<T>(block, PooledDelete<T>(), allocator);
    }
}

}  // namespace Engine
