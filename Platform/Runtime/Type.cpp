#include "Runtime/Type.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <unordered_set>

namespace Runtime {

struct Type::Names {
    std::string name;
    std::string fullName;
    std::int32_t hash = 0;
};

namespace {

// The simple name is what follows the last "::" outside template brackets.
std::string SimpleName(const std::string& full) {
    int depth = 0;
    std::size_t start = 0;
    for (std::size_t i = 0; i < full.size(); ++i) {
        char c = full[i];
        if (c == '<' || c == '(') ++depth;
        else if (c == '>' || c == ')') --depth;
        else if (depth == 0 && c == ':' && i + 1 < full.size() && full[i + 1] == ':') {
            start = i + 2;
            ++i;
        }
    }
    return full.substr(start);
}

// FNV-1a over the qualified name: stable within a run and across runs.
std::int32_t NameHash(const std::string& s) {
    std::uint32_t h = 2166136261u;
    for (unsigned char c : s) {
        h ^= c;
        h *= 16777619u;
    }
    return static_cast<std::int32_t>(h);
}

}  // namespace

std::string DemangleTypeName(const char* mangled) {
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> out(abi::__cxa_demangle(mangled, nullptr, nullptr, &status), std::free);
    return status == 0 && out ? std::string(out.get()) : std::string(mangled);
}

Type::Type(const std::type_info& info) : info_(&info) {}

const Type::Names& Type::Resolve() const {
    static const Names empty;
    if (info_ == nullptr) return empty;
    static std::mutex mutex;
    // One entry per distinct class: type_index equality is the class's identity (classes of
    // unnamed namespaces compare by their own type_info, others by their mangled name, so a
    // class seen from a code module loaded from bytes is the same class).
    static std::unordered_map<std::type_index, std::unique_ptr<Names>> cache;
    // The hash codes handed out, so that two distinct classes never share one: classes that
    // print the same name (in unnamed namespaces of two files) would otherwise collide.
    static std::unordered_set<std::int32_t> taken;
    std::lock_guard lock(mutex);
    auto& slot = cache[std::type_index(*info_)];
    if (!slot) {
        slot = std::make_unique<Names>();
        slot->fullName = DemangleTypeName(info_->name());
        slot->name = SimpleName(slot->fullName);
        // The name's hash when it is free, else the next free value after it.
        auto hash = static_cast<std::uint32_t>(NameHash(slot->fullName));
        while (!taken.insert(static_cast<std::int32_t>(hash)).second) ++hash;
        slot->hash = static_cast<std::int32_t>(hash);
    }
    return *slot;
}

const std::string& Type::Name() const { return Resolve().name; }
const std::string& Type::FullName() const { return Resolve().fullName; }
std::int32_t Type::GetHashCode() const { return Resolve().hash; }

}  // namespace Runtime
