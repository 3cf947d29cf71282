#pragma once
// Type descriptors: one value per class, comparable and hashable, with the class's
// simple name and its C++ qualified name as written in the source.
#include <cstdint>
#include <functional>
#include <string>
#include <typeindex>
#include <typeinfo>

namespace Runtime {

class Type {
public:
    // An empty descriptor: IsEmpty() is true, names are empty.
    Type() = default;
    explicit Type(const std::type_info& info);

    // The class name without namespaces or enclosing classes ("StateMachineManager").
    const std::string& Name() const;
    // The qualified name ("EkFrameWork::StateMachine::StateMachineManager", "PatchEvent::PatchStateChange").
    const std::string& FullName() const;
    // A 32-bit hash, the same for one class throughout a run (in every code module too), and
    // never the same for two distinct classes, even when they print the same name.
    std::int32_t GetHashCode() const;
    bool IsEmpty() const { return info_ == nullptr; }
    const std::type_info* Info() const { return info_; }

    friend bool operator==(const Type& a, const Type& b) {
        if (a.info_ == nullptr || b.info_ == nullptr) return a.info_ == b.info_;
        return *a.info_ == *b.info_;
    }

private:
    struct Names;
    const Names& Resolve() const;
    const std::type_info* info_ = nullptr;
};

// The descriptor of T.
template <class T>
Type TypeOf() {
    return Type(typeid(T));
}

// The descriptor of an object's dynamic (most derived) type.
template <class T>
Type TypeOfObject(const T& object) {
    return Type(typeid(object));
}

// Turns a compiler type name into its qualified source form.
std::string DemangleTypeName(const char* mangled);

}  // namespace Runtime

template <>
struct std::hash<Runtime::Type> {
    std::size_t operator()(const Runtime::Type& t) const noexcept {
        return t.IsEmpty() ? 0 : std::type_index(*t.Info()).hash_code();
    }
};
