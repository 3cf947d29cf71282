#pragma once
// Code modules: game code that arrives as the bytes of an ELF shared object, loaded from
// memory, with the types and methods it publishes through its table (Runtime/ModuleExport.h).
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "Runtime/Object.h"

namespace Runtime {

namespace ModuleDetail {
struct Image;
struct TypeRecord;
struct MethodRecord;
}  // namespace ModuleDetail

// A public static parameterless method of a module type.
class ModuleMethod {
public:
    // An empty method: Invoke raises.
    ModuleMethod() = default;

    explicit operator bool() const { return static_cast<bool>(image_); }
    // The method's name as published ("Start"); empty for an empty method.
    const std::string& Name() const;
    // Calls the method with no target and no arguments. Whatever it throws passes to the caller.
    void Invoke() const;

private:
    friend class ModuleType;
    ModuleMethod(std::shared_ptr<const ModuleDetail::Image> image, const ModuleDetail::MethodRecord* record)
        : image_(std::move(image)), record_(record) {}
    std::shared_ptr<const ModuleDetail::Image> image_;
    const ModuleDetail::MethodRecord* record_ = nullptr;
};

// A type published by a module.
class ModuleType {
public:
    // An empty type: every lookup raises.
    ModuleType() = default;

    explicit operator bool() const { return static_cast<bool>(image_); }
    // The name after the last "::" ("HotUpdateStart" for "HotUpdateStart", "Spawner" for "Game::Spawner").
    const std::string& Name() const;
    // The name as the module published it, namespaces included.
    const std::string& FullName() const;
    // The published method of that name; raises KeyNotFoundException when there is none.
    ModuleMethod GetMethod(const std::string& name) const;
    // Whether the module publishes a factory for this type.
    bool CanCreateInstance() const;
    // A new object of this type from the module's factory. Raises InvalidOperationException
    // when the type has no factory.
    ObjectRef CreateInstance() const;

private:
    friend class CodeModule;
    ModuleType(std::shared_ptr<const ModuleDetail::Image> image, const ModuleDetail::TypeRecord* record)
        : image_(std::move(image)), record_(record) {}
    const ModuleDetail::TypeRecord& Record() const;
    std::shared_ptr<const ModuleDetail::Image> image_;
    const ModuleDetail::TypeRecord* record_ = nullptr;
};

// A loaded code module; copies share it. Every Load gives a module of its own, with its own
// statics, even for the same bytes. A module is never unloaded: once its code has run, pointers
// into it may be anywhere (behaviours of its registered types, callbacks, routines, objects),
// so its code and its memory file stay for the life of the process, and letting go of the
// last handle frees only the loader's records of its table.
class [[nodiscard]] CodeModule {
public:
    // An empty module: GetType raises.
    CodeModule() = default;

    // Loads a module from the bytes of an ELF shared object that exports our table, and runs
    // its load hook. Raises ArgumentException for bytes that are no such module (empty, not an
    // ELF shared object, damaged, not loadable, no table or a malformed one), IOException when
    // the system refuses the memory file, and InvalidOperationException when the load hook fails.
    static CodeModule Load(std::span<const std::uint8_t> bytes);
    static CodeModule Load(std::span<const std::byte> bytes);

    explicit operator bool() const { return static_cast<bool>(image_); }
    // The published type of that full name; raises KeyNotFoundException when there is none.
    ModuleType GetType(const std::string& fullName) const;
    // The full names of the published types, sorted.
    std::vector<std::string> TypeNames() const;
    // Lets go of this handle's share of the module; it becomes empty.
    void Reset() { image_.reset(); }

    friend bool operator==(const CodeModule& a, const CodeModule& b) { return a.image_ == b.image_; }

private:
    explicit CodeModule(std::shared_ptr<const ModuleDetail::Image> image) : image_(std::move(image)) {}
    std::shared_ptr<const ModuleDetail::Image> image_;
};

}  // namespace Runtime
