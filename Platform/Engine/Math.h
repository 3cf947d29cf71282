/*
 * Provides the arithmetic for positions, scales and rotations. Rotations are unit quaternions:
 * they are built from an axis and angle, chained by multiplication and applied to a vector by
 * Rotate. Nothing here normalizes, so unit length is up to the caller.
 */
#pragma once
// Small vector and rotation types for transforms.
#include <cmath>

namespace Engine {

struct Vector3 {
    float x = 0, y = 0, z = 0;

    static constexpr Vector3 Zero() { return {0, 0, 0}; }
    static constexpr Vector3 One() { return {1, 1, 1}; }
    static constexpr Vector3 All(float v) { return {v, v, v}; }

    friend constexpr Vector3 operator+(Vector3 a, Vector3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
    friend constexpr Vector3 operator-(Vector3 a, Vector3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
    friend constexpr Vector3 operator*(Vector3 a, float s) { return {a.x * s, a.y * s, a.z * s}; }
    // Component-wise product and quotient (scales).
    static constexpr Vector3 Scale(Vector3 a, Vector3 b) { return {a.x * b.x, a.y * b.y, a.z * b.z}; }
    static Vector3 Divide(Vector3 a, Vector3 b) {
        // A zero divisor gives 0 instead of infinity or NaN, so (6, 4, 5) divided by (2, 0, 5) is
        // (3, 0, 1).
        auto div = [](float n, float d) { return d == 0.0f ? 0.0f : n / d; };
        return {div(a.x, b.x), div(a.y, b.y), div(a.z, b.z)};
    }
    friend constexpr bool operator==(Vector3 a, Vector3 b) { return a.x == b.x && a.y == b.y && a.z == b.z; }
};

struct Quaternion {
    float x = 0, y = 0, z = 0, w = 1;

    static constexpr Quaternion Identity() { return {0, 0, 0, 1}; }
    // A rotation of `degrees` about the unit axis (ax, ay, az).
    static Quaternion AngleAxis(float degrees, Vector3 axis) {
        // Half the angle in radians: 90 degrees gives about 0.785.
        float half = degrees * 3.14159265358979f / 360.0f;
        float s = std::sin(half);
        return {axis.x * s, axis.y * s, axis.z * s, std::cos(half)};
    }
    // The order matters: a * b rotates by b first, then by a.
    friend Quaternion operator*(Quaternion a, Quaternion b) {
        return {a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y,
                a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
                a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w,
                a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
    }
    // The conjugate, which equals the inverse only at unit length.
    Quaternion Inverse() const { return {-x, -y, -z, w}; }
    // Computes q * v * inverse(q) with v as a quaternion whose w is 0. A turn of 90 degrees about
    // z takes (1, 0, 0) to about (0, 1, 0).
    Vector3 Rotate(Vector3 v) const {
        Quaternion p{v.x, v.y, v.z, 0};
        Quaternion r = (*this) * p * Inverse();
        return {r.x, r.y, r.z};
    }
    // Compares components exactly, so q and -q differ although they rotate alike.
    friend constexpr bool operator==(Quaternion a, Quaternion b) {
        return a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w;
    }
};

}  // namespace Engine
