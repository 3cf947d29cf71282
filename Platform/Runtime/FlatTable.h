#pragma once
// An insert-only hash table of integer or pointer keys with open addressing (linear probing,
// power-of-two size, Fibonacci hashing). Entries are never removed one by one, only all at once,
// so it needs no tombstones; a lookup is a multiply, a shift and usually one slot. Values must be
// default-constructible and movable; adding may move every value, so a reference or pointer to a
// value lasts only until the next add.
#include <bit>
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <utility>
#include <vector>

namespace Runtime {

template <class Key, class Value>
class FlatTable {
    static_assert(std::is_integral_v<Key> || std::is_pointer_v<Key>, "a FlatTable key is an integer or a pointer");

public:
    Value* Find(Key key) {
        if (slots_.empty()) return nullptr;
        for (std::size_t i = Home(key);; i = (i + 1) & mask_) {
            Slot& slot = slots_[i];
            if (!slot.used) return nullptr;
            if (slot.key == key) return &slot.value;
        }
    }

    // The value under `key`, default-made when missing. May move every value.
    Value& FindOrAdd(Key key) {
        if (Value* found = Find(key)) return *found;
        if ((count_ + 1) * 2 > slots_.size()) Grow();
        return Place(key, Value{});
    }

    template <class F>
    void ForEach(F&& f) {
        for (auto& slot : slots_) {
            if (slot.used) f(slot.key, slot.value);
        }
    }

    void Clear() {
        slots_.clear();
        count_ = 0;
        mask_ = 0;
        shift_ = 64;
    }

private:
    struct Slot {
        Key key{};
        bool used = false;
        Value value{};
    };

    static std::uint64_t Bits(Key key) {
        if constexpr (std::is_pointer_v<Key>) return static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(key));
        else return static_cast<std::uint64_t>(static_cast<std::make_unsigned_t<Key>>(key));
    }
    std::size_t Home(Key key) const {
        return static_cast<std::size_t>((Bits(key) * 0x9E3779B97F4A7C15ull) >> shift_);
    }

    Value& Place(Key key, Value value) {
        std::size_t i = Home(key);
        while (slots_[i].used) i = (i + 1) & mask_;
        slots_[i].key = key;
        slots_[i].used = true;
        slots_[i].value = std::move(value);
        ++count_;
        return slots_[i].value;
    }

    void Grow() {
        const std::size_t size = slots_.empty() ? 16 : slots_.size() * 2;
        auto old = std::exchange(slots_, std::vector<Slot>(size));
        mask_ = size - 1;
        shift_ = 64 - static_cast<unsigned>(std::countr_zero(size));
        count_ = 0;
        for (auto& slot : old) {
            if (slot.used) Place(slot.key, std::move(slot.value));
        }
    }

    std::vector<Slot> slots_;
    std::size_t count_ = 0;
    std::size_t mask_ = 0;
    unsigned shift_ = 64;
};

}  // namespace Runtime
