#pragma once
// Data assets: serialised objects of a registered type. A data-asset file is JSON:
//   {"type": "<registered type name>", "fields": { ... }}
// Loading one creates an object of the registered type and hands it the stored fields.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Engine/Content/Asset.h"
#include "Engine/Content/Fields.h"

namespace Engine {

class DataAsset : public Asset {
public:
    DataAsset() = default;
    // The registered type name the asset was loaded as (empty for one made in code).
    const std::string& TypeName() const { return typeName_; }
    // Fills the object from its stored fields when it is loaded; raise Runtime::FormatException
    // for fields that do not fit the type.
    virtual void ReadFields(const Fields& fields) { (void)fields; }

    // Builds a data asset from its file text: creates the registered type and reads its fields.
    // Raises Runtime::FormatException for malformed text or an unregistered type name.
    static std::shared_ptr<DataAsset> FromJson(const std::string& name, std::string_view json);

private:
    friend class DataAssetTypes;
    std::string typeName_;
};

// Data-asset types by registered name.
class DataAssetTypes {
public:
    DataAssetTypes() = delete;
    using Factory = std::function<std::shared_ptr<DataAsset>()>;
    // Registers (or replaces) the factory for `name`.
    static void Register(const std::string& name, Factory factory);
    template <class T>
    static void Register(const std::string& name) {
        static_assert(std::is_base_of_v<DataAsset, T>, "only data-asset types can be registered");
        Register(name, [] { return std::make_shared<T>(); });
    }
    static void Unregister(const std::string& name);
    static bool Contains(const std::string& name);
    // A new, empty object of the registered type, or null when the name is unknown.
    static std::shared_ptr<DataAsset> Create(const std::string& name);
    static std::vector<std::string> Names();
};

// Registers T under `name` when constructed; for a static in the file that defines T.
template <class T>
struct DataAssetRegistration {
    explicit DataAssetRegistration(const std::string& name) { DataAssetTypes::Register<T>(name); }
};

}  // namespace Engine
