#pragma once
// What a game module includes to publish its types to the code-module loader
// (Runtime/CodeModule.h). A module lists everything it publishes once, in one source file:
//
//     #include "Runtime/ModuleExport.h"
//
//     class HotUpdateStart {
//     public:
//         static void Start();
//     };
//
//     EK_MODULE_EXPORTS(
//         EK_MODULE_METHOD(HotUpdateStart, Start),
//         EK_MODULE_FACTORY(Spawner),
//         EK_MODULE_ON_LOAD(RegisterBehaviourTypes));
//
// EK_MODULE_METHOD publishes a public static member function without parameters that returns
// nothing, under the type's name as written and the method's name. EK_MODULE_FACTORY lets the
// loader create objects of a default-constructible class derived from Runtime::Object.
// EK_MODULE_ON_LOAD names a function that runs once, when the module is loaded and before the
// loader hands it out: the place to register behaviour types with the engine
// (Engine/BehaviourTypes.h). A module's code stays in the process once loaded, so whatever it
// registers stays valid.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <type_traits>

#include "Runtime/Object.h"

namespace Runtime::ModuleAbi {

// Identifies our table and the layout of its entries. The version changes whenever the layout
// or the meaning of an entry changes; the descriptors of the app's modules carry it too.
inline constexpr std::uint32_t kMagic = 0x444F4D45u;  // "EMOD" in little-endian memory
inline constexpr std::uint32_t kVersion = 1;
// The name of the exported table symbol.
inline constexpr const char* kTableSymbol = "ek_code_module_table";

enum class EntryKind : std::uint32_t { StaticMethod = 1, Factory = 2, OnLoad = 3 };

using Function = void (*)();
using FactoryFunction = ObjectRef (*)();

// One published item. typeName and memberName are used by StaticMethod (both) and Factory
// (typeName); function by StaticMethod and OnLoad; factory by Factory.
struct Entry {
    EntryKind kind;
    const char* typeName;
    const char* memberName;
    Function function;
    FactoryFunction factory;
};

// The one table a module exports (extern "C", so its name is not mangled).
struct Table {
    std::uint32_t magic;
    std::uint32_t version;
    const Entry* entries;
    std::size_t entryCount;
};

// The published method, checked: only a static member function without parameters fits.
template <auto F>
constexpr Function StaticMethod() {
    static_assert(std::is_convertible_v<decltype(F), Function>,
                  "EK_MODULE_METHOD takes a public static member function with no parameters that returns void");
    return F;
}

// The load hook, checked the same way.
template <auto F>
constexpr Function Hook() {
    static_assert(std::is_convertible_v<decltype(F), Function>,
                  "EK_MODULE_ON_LOAD takes a function with no parameters that returns void");
    return F;
}

// Creates a T for the loader. Hidden, so every module's table points at its own copy.
template <class T>
[[gnu::visibility("hidden")]] ObjectRef Make() {
    static_assert(std::is_base_of_v<Runtime::Object, T>, "EK_MODULE_FACTORY takes a class derived from Runtime::Object");
    static_assert(std::is_default_constructible_v<T>, "EK_MODULE_FACTORY takes a default-constructible class");
    return std::make_shared<T>();
}

}  // namespace Runtime::ModuleAbi

#define EK_MODULE_METHOD(Type, Method)                                                            \
    ::Runtime::ModuleAbi::Entry {                                                                 \
        ::Runtime::ModuleAbi::EntryKind::StaticMethod, #Type, #Method,                           \
            ::Runtime::ModuleAbi::StaticMethod<&Type::Method>(), nullptr                          \
    }

#define EK_MODULE_FACTORY(Type)                                                                     \
    ::Runtime::ModuleAbi::Entry {                                                                   \
        ::Runtime::ModuleAbi::EntryKind::Factory, #Type, "", nullptr, &::Runtime::ModuleAbi::Make<Type> \
    }

#define EK_MODULE_ON_LOAD(Function)                                                                     \
    ::Runtime::ModuleAbi::Entry {                                                                       \
        ::Runtime::ModuleAbi::EntryKind::OnLoad, "", "", ::Runtime::ModuleAbi::Hook<&Function>(), nullptr \
    }

// Defines the module's exported table; use once per module, at namespace scope.
#define EK_MODULE_EXPORTS(...)                                                                    \
    namespace {                                                                                   \
    const ::Runtime::ModuleAbi::Entry ekModuleEntries[] = {__VA_ARGS__};                          \
    }                                                                                             \
    extern "C" [[gnu::visibility("default"), gnu::used]] const ::Runtime::ModuleAbi::Table       \
        ek_code_module_table = {::Runtime::ModuleAbi::kMagic, ::Runtime::ModuleAbi::kVersion,    \
                                ekModuleEntries, sizeof(ekModuleEntries) / sizeof(ekModuleEntries[0])}
