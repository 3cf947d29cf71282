#pragma once
// The app's built-in resources: asset files below BuiltinFolder()/Resources, loaded by name
// (their path below that folder without the file suffix, e.g. "BuildinFileManifest" or
// "Audio/Title") and type. The kind of each file follows its suffix (ContentNaming.h).
#include <functional>
#include <string>

#include "Engine/Content/Asset.h"

namespace Engine {

class BuiltinResources {
public:
    BuiltinResources() = delete;
    // BuiltinFolder()/Resources.
    static std::string Folder();
    // The resource `name` that is a T, or empty when none of that name is one. A resource still
    // loaded is handed out again rather than read anew.
    template <class T>
    static Handle<T> Load(const std::string& name) {
        static_assert(std::is_base_of_v<Asset, T>, "built-in resources are assets");
        return Load(name, [](const Asset& a) { return dynamic_cast<const T*>(&a) != nullptr; }).template As<T>();
    }
    // The resource `name` for which `wanted` answers true, or empty.
    static Handle<Asset> Load(const std::string& name, const std::function<bool(const Asset&)>& wanted);
};

}  // namespace Engine
