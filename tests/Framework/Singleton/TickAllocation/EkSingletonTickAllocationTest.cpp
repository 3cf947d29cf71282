// The steady-state tick allocates nothing. Counting replaces the global allocation functions for
// this test executable; the counter is read only around the measured calls.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "Framework/Singleton/EkSingleton.h"
#include "Framework/Singleton/SingletonInstance.h"

namespace {
std::atomic<long> allocations{0};
}

// g++ 12 sees the replaced functions' malloc/free through inlined allocator code and takes the
// pair for a mismatch.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new(std::size_t size) {
    ++allocations;
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return ::operator new(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
// The nothrow forms too, or memory they hand out (std::stable_sort's buffer) would reach the
// replaced delete from the library's own allocator.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    ++allocations;
    return std::malloc(size == 0 ? 1 : size);
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept { return ::operator new(size, tag); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }

namespace {

using EkFrameWork::Singleton::EkSingleton;
using EkFrameWork::Singleton::ISingleton;
using EkFrameWork::Singleton::SingletonInstance;

template <int N>
class Quiet : public SingletonInstance<Quiet<N>>, public ISingleton {
public:
    void OnCreate(const Runtime::ObjectRef&) override {}
    void OnUpdate() override { ++ticks; }
    void OnDestroy() override {}
    int ticks = 0;
};

TEST(EkSingletonTick, AllocatesNothingOnceSorted) {
    (void)EkSingleton::CreateSingleton<Quiet<1>>(0);
    (void)EkSingleton::CreateSingleton<Quiet<2>>(0);
    (void)EkSingleton::CreateSingleton<Quiet<3>>(4);
    (void)EkSingleton::CreateSingleton<Quiet<4>>(0);
    (void)EkSingleton::CreateSingleton<Quiet<5>>(2);
    (void)EkSingleton::CreateSingleton<Quiet<6>>(0);
    EkSingleton::Update();  // the sort after the additions
    const long before = allocations.load();
    ASSERT_GT(before, 0) << "the counter sees allocations";
    for (int i = 0; i < 100; ++i) EkSingleton::Update();
    EXPECT_EQ(allocations.load() - before, 0);
    EXPECT_EQ(Quiet<6>::Instance()->ticks, 101);
}

}  // namespace
