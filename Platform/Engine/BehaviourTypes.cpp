#include "Engine/BehaviourTypes.h"

#include <map>

namespace Engine {

namespace {
std::map<std::string, BehaviourTypes::Factory>& Table() {
    static std::map<std::string, BehaviourTypes::Factory> table;
    return table;
}
}  // namespace

void BehaviourTypes::Register(const std::string& name, Factory factory) { Table()[name] = std::move(factory); }
void BehaviourTypes::Unregister(const std::string& name) { Table().erase(name); }
bool BehaviourTypes::Contains(const std::string& name) { return Table().contains(name); }

std::shared_ptr<Behaviour> BehaviourTypes::Create(const std::string& name) {
    auto it = Table().find(name);
    return it == Table().end() ? nullptr : it->second();
}

std::vector<std::string> BehaviourTypes::Names() {
    std::vector<std::string> out;
    for (auto& [name, _] : Table()) out.push_back(name);
    return out;
}

}  // namespace Engine
