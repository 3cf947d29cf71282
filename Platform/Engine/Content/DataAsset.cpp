/*
 * Keeps a process-wide table from type name to factory and uses it to turn the JSON text of a data
 * asset into a live object. FromJson checks the document, has the table create an object for the
 * stored type name, names it, and only then hands it the stored fields. The table functions share
 * one mutex, so registrations and lookups from different threads take turns.
 */
#include "Engine/Content/DataAsset.h"

#include <map>
#include <mutex>

#include "Engine/Content/FieldsJson.h"
#include "Runtime/Exceptions.h"

namespace Engine {

namespace {
struct Table {
    std::mutex mutex;
    std::map<std::string, DataAssetTypes::Factory> factories;
};
// Built on first use, so a registration made by a static object in another source file finds a
// constructed table whatever the order of static initialisation.
Table& Types() {
    static Table table;
    return table;
}
}  // namespace

void DataAssetTypes::Register(const std::string& name, Factory factory) {
    if (!factory) throw Runtime::ArgumentNullException("factory");
    auto& t = Types();
    std::lock_guard lock(t.mutex);
    t.factories[name] = std::move(factory);
}

void DataAssetTypes::Unregister(const std::string& name) {
    auto& t = Types();
    std::lock_guard lock(t.mutex);
    t.factories.erase(name);
}

bool DataAssetTypes::Contains(const std::string& name) {
    auto& t = Types();
    std::lock_guard lock(t.mutex);
    return t.factories.contains(name);
}

std::shared_ptr<DataAsset> DataAssetTypes::Create(const std::string& name) {
    Factory factory;
    {
        auto& t = Types();
        std::lock_guard lock(t.mutex);
        auto it = t.factories.find(name);
        if (it == t.factories.end()) return nullptr;
        // Copied out so that the call below runs after the lock is released: the mutex is not
        // recursive, and a factory that itself registers or looks up a type would otherwise
        // deadlock.
        factory = it->second;
    }
    auto asset = factory();
    if (asset) asset->typeName_ = name;
    return asset;
}

std::vector<std::string> DataAssetTypes::Names() {
    auto& t = Types();
    std::lock_guard lock(t.mutex);
    std::vector<std::string> out;
    // The map is ordered by key, so the names come out sorted, not in registration order.
    for (auto& [name, _] : t.factories) out.push_back(name);
    return out;
}

std::shared_ptr<DataAsset> DataAsset::FromJson(const std::string& name, std::string_view text) {
    auto json = ParseJson(text, "Data asset '" + name + "'");
    if (!json.is_object()) throw Runtime::FormatException("Data asset '" + name + "' is not a JSON object.");
    for (auto it = json.begin(); it != json.end(); ++it) {
        if (it.key() != "type" && it.key() != "fields") {
            throw Runtime::FormatException("Data asset '" + name + "' has an unknown key '" + it.key() + "'.");
        }
    }
    auto type = json.find("type");
    if (type == json.end() || !type->is_string() || type->get<std::string>().empty()) {
        throw Runtime::FormatException("Data asset '" + name + "' names no type.");
    }
    const std::string typeName = type->get<std::string>();
    auto asset = DataAssetTypes::Create(typeName);
    if (!asset) throw Runtime::FormatException("Data asset '" + name + "' is of the type '" + typeName + "', which is not registered.");
    asset->SetName(name);
    auto fields = json.find("fields");
    // Stays empty when the file has no "fields" key; ReadFields still runs, so the type can apply
    // its own fallbacks.
    Fields stored;
    if (fields != json.end()) {
        if (!fields->is_object()) throw Runtime::FormatException("The fields of data asset '" + name + "' are not a JSON object.");
        stored = FieldsFromJson(*fields);
    }
    try {
        asset->ReadFields(stored);
    } catch (const std::exception& e) {
        throw Runtime::FormatException("Data asset '" + name + "' of the type '" + typeName + "' could not read its fields: " + e.what());
    }
    return asset;
}

}  // namespace Engine
