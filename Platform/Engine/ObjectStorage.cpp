#include "Engine/ObjectStorage.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <mutex>
#include <string>
#include <tuple>
#include <vector>

#include "Runtime/Immortal.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#define EK_POISON(p, n) ASAN_POISON_MEMORY_REGION(p, n)
#define EK_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION(p, n)
#else
#define EK_POISON(p, n) ((void)(p), (void)(n))
#define EK_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

namespace Engine::detail {

struct BlockPool::Impl {
    std::size_t size;
    std::size_t align;
    SpinLock lock;
    // Freed blocks, reused last-freed first; each holds the next one's address.
    void* freeList = nullptr;
    // The unused end of the newest chunk.
    std::byte* next = nullptr;
    std::byte* end = nullptr;
    std::size_t chunkBlocks = 64;  // doubles with each chunk, up to kMaxChunkBlocks
    struct ChunkDelete {
        std::size_t align;
        void operator()(std::byte* chunk) const noexcept { ::operator delete(chunk, std::align_val_t(align)); }
    };
    std::vector<std::unique_ptr<std::byte, ChunkDelete>> chunks;
};

namespace {

constexpr std::size_t kMaxChunkBlocks = 4096;

struct PoolKey {
    std::string type;
    std::size_t size;
    std::size_t align;
    bool operator<(const PoolKey& other) const {
        return std::tie(type, size, align) < std::tie(other.type, other.size, other.align);
    }
};

struct Registry {
    std::mutex mutex;
    std::map<PoolKey, std::unique_ptr<BlockPool>> pools;
};

Registry& Pools() {
    // Never destroyed: blocks come back to their pools from static destructors at exit.
    static Runtime::Immortal<Registry> registry;
    return registry.Get();
}

}  // namespace

BlockPool& BlockPool::For(const std::type_info& type, std::size_t size, std::size_t align) {
    auto& registry = Pools();
    std::lock_guard lock(registry.mutex);
    auto& pool = registry.pools[PoolKey{type.name(), size, align}];
    if (pool == nullptr) pool = std::make_unique<BlockPool>(size, align);
    return *pool;
}

BlockPool::BlockPool(std::size_t size, std::size_t align) : impl_(std::make_unique<Impl>()) {
    impl_->align = std::max(align, alignof(void*));
    // Every block can hold the free list's link and keeps the next block aligned.
    impl_->size = (std::max(size, sizeof(void*)) + impl_->align - 1) / impl_->align * impl_->align;
}

// Pools live in the never-destroyed registry, so this runs only if one is made on its own.
BlockPool::~BlockPool() = default;

void* BlockPool::Allocate() {
    auto& p = *impl_;
    std::lock_guard lock(p.lock);
    if (p.freeList != nullptr) {
        void* block = p.freeList;
        EK_UNPOISON(block, p.size);
        p.freeList = *static_cast<void**>(block);
        return block;
    }
    if (p.next == p.end) {
        // Chunks are kept for the life of the process: a world that once held this many objects
        // of the type is likely to hold as many again.
        const std::size_t bytes = p.size * p.chunkBlocks;
        std::unique_ptr<std::byte, Impl::ChunkDelete> owned(static_cast<std::byte*>(::operator new(bytes, std::align_val_t(p.align))),
                                                            Impl::ChunkDelete{p.align});
        std::byte* chunk = owned.get();
        p.chunks.push_back(std::move(owned));
        EK_POISON(chunk, bytes);
        p.next = chunk;
        p.end = chunk + bytes;
        p.chunkBlocks = std::min(p.chunkBlocks * 2, kMaxChunkBlocks);
    }
    void* block = p.next;
    p.next += p.size;
    EK_UNPOISON(block, p.size);
    return block;
}

void BlockPool::Free(void* block) noexcept {
    if (block == nullptr) return;
    auto& p = *impl_;
    std::lock_guard lock(p.lock);
    *static_cast<void**>(block) = p.freeList;
    p.freeList = block;
    // The link stays readable for the pool; the rest is out of bounds until it is handed out again.
    EK_POISON(static_cast<std::byte*>(block) + sizeof(void*), p.size - sizeof(void*));
}

}  // namespace Engine::detail
