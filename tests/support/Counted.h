#pragma once
// Counts its live instances, so a test sees that a stopped routine or a dropped task released its locals.
namespace EkTest {

struct Counted {
    static inline int alive = 0;
    Counted() { ++alive; }
    Counted(const Counted&) { ++alive; }
    ~Counted() { --alive; }
};

}  // namespace EkTest
