#pragma once
// Stored fields of a behaviour or a data asset, as a scene file, an object template or a data
// asset file holds them: named values (text, numbers, flags), nested field sets and lists.
// A missing field reads as the fallback the caller gives; a field of another kind than asked
// raises Runtime::FormatException naming the field.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace Engine {

class Fields {
public:
    // An empty field set.
    Fields();
    ~Fields();
    Fields(const Fields&);
    Fields& operator=(const Fields&);

    // Parses a JSON object; raises Runtime::FormatException for anything else.
    static Fields Parse(std::string_view json);

    bool Has(std::string_view name) const;
    // The names of the fields, in stored order.
    std::vector<std::string> Names() const;
    bool Empty() const;

    std::string GetString(std::string_view name, std::string fallback = {}) const;
    std::int64_t GetInt(std::string_view name, std::int64_t fallback = 0) const;
    double GetNumber(std::string_view name, double fallback = 0) const;
    float GetFloat(std::string_view name, float fallback = 0) const;
    bool GetBool(std::string_view name, bool fallback = false) const;
    // A nested field set; empty when missing.
    Fields GetObject(std::string_view name) const;
    // A list of nested field sets; empty when missing.
    std::vector<Fields> GetList(std::string_view name) const;
    std::vector<std::string> GetStringList(std::string_view name) const;
    std::vector<double> GetNumberList(std::string_view name) const;

    // The fields as compact JSON.
    std::string ToJson() const;

    struct Node;
    explicit Fields(std::shared_ptr<const Node> node);
    const Node& Data() const { return *node_; }

private:
    std::shared_ptr<const Node> node_;
};

}  // namespace Engine
