#pragma once
// Behaviour types by registered name, so scene files and object templates can name the
// behaviours they attach. Game modules register their own types when they load.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Engine/SceneObject.h"

namespace Engine {

class BehaviourTypes {
public:
    BehaviourTypes() = delete;
    using Factory = std::function<std::shared_ptr<Behaviour>()>;

    // Registers (or replaces) the factory for `name`.
    static void Register(const std::string& name, Factory factory);
    template <class B>
    static void Register(const std::string& name) {
        static_assert(std::is_base_of_v<Behaviour, B>, "only behaviour types can be registered");
        Register(name, [] { return std::shared_ptr<Behaviour>(MakePooled<B>()); });
    }
    static void Unregister(const std::string& name);
    static bool Contains(const std::string& name);
    // A new behaviour of the registered type, or null when the name is unknown.
    static std::shared_ptr<Behaviour> Create(const std::string& name);
    static std::vector<std::string> Names();
};

}  // namespace Engine
