/*
 * Reads typed values out of a shared JSON object that is not changed once wrapped. The getters
 * look a name up with Find, return the fallback or an empty result when the key is absent, and
 * raise through WrongKind when the stored kind differs. Copying a field set copies only the
 * pointer to its node, so copies are cheap and cannot affect each other.
 */
#include "Engine/Content/Fields.h"

#include "Engine/Content/FieldsJson.h"
#include "Runtime/Exceptions.h"

namespace Engine {

using Json = nlohmann::ordered_json;

namespace {

// One node shared by the empty field sets. It also stands in for a null pointer, which is why the
// methods can dereference node_ without a check.
const std::shared_ptr<const Fields::Node>& EmptyNode() {
    static const auto empty = std::make_shared<const Fields::Node>(Fields::Node{Json::object()});
    return empty;
}

[[noreturn]] void WrongKind(std::string_view name, const char* wanted) {
    throw Runtime::FormatException("Field '" + std::string(name) + "' is not " + wanted + ".");
}

// Tells an absent key from a stored null: for {"speed": null} this returns a pointer to the null
// value, so GetNumber("speed", 5) raises instead of returning 5. Only a key that is not there
// gives the fallback.
const Json* Find(const Json& json, std::string_view name) {
    auto it = json.find(name);
    return it == json.end() ? nullptr : &*it;
}

double NumberOf(const Json& value, std::string_view name) {
    if (!value.is_number()) WrongKind(name, "a number");
    return value.get<double>();
}

}  // namespace

Fields::Fields() : node_(EmptyNode()) {}
Fields::~Fields() = default;
// Declaring the copy operations leaves the class without implicit moves, so even std::move on a
// field set copies the pointer and the source keeps a usable node.
Fields::Fields(const Fields&) = default;
Fields& Fields::operator=(const Fields&) = default;
Fields::Fields(std::shared_ptr<const Node> node) : node_(node ? std::move(node) : EmptyNode()) {}

Fields FieldsFromJson(Json json) {
    if (json.is_null()) return Fields();
    if (!json.is_object()) throw Runtime::FormatException("Fields must be a JSON object.");
    return Fields(std::make_shared<const Fields::Node>(Fields::Node{std::move(json)}));
}

Json ParseJson(std::string_view text, const std::string& what) {
    try {
        // The library's own exception is translated here, so callers have one exception type to
        // handle and see which text was at fault.
        return Json::parse(text.begin(), text.end());
    } catch (const Json::exception& e) {
        throw Runtime::FormatException(what + " is not valid JSON: " + e.what());
    }
}

Fields Fields::Parse(std::string_view json) { return FieldsFromJson(ParseJson(json, "The field text")); }

bool Fields::Has(std::string_view name) const { return Find(node_->json, name) != nullptr; }

std::vector<std::string> Fields::Names() const {
    std::vector<std::string> out;
    for (auto it = node_->json.begin(); it != node_->json.end(); ++it) out.push_back(it.key());
    return out;
}

bool Fields::Empty() const { return node_->json.empty(); }

std::string Fields::GetString(std::string_view name, std::string fallback) const {
    const Json* v = Find(node_->json, name);
    if (!v) return fallback;
    if (!v->is_string()) WrongKind(name, "a text");
    return v->get<std::string>();
}

std::int64_t Fields::GetInt(std::string_view name, std::int64_t fallback) const {
    const Json* v = Find(node_->json, name);
    if (!v) return fallback;
    if (v->is_number_integer()) return v->get<std::int64_t>();
    if (v->is_number_float()) {
        const double d = v->get<double>();
        if (d == static_cast<double>(static_cast<std::int64_t>(d))) return static_cast<std::int64_t>(d);
    }
    // Reached by values that are not numbers and by fractional ones: 2.5 truncates to 2, compares
    // unequal and ends here, while 3.0 equals its truncation and was already returned as 3.
    WrongKind(name, "an integer");
}

double Fields::GetNumber(std::string_view name, double fallback) const {
    const Json* v = Find(node_->json, name);
    return v ? NumberOf(*v, name) : fallback;
}

float Fields::GetFloat(std::string_view name, float fallback) const {
    return static_cast<float>(GetNumber(name, static_cast<double>(fallback)));
}

bool Fields::GetBool(std::string_view name, bool fallback) const {
    const Json* v = Find(node_->json, name);
    if (!v) return fallback;
    if (!v->is_boolean()) WrongKind(name, "a flag");
    return v->get<bool>();
}

Fields Fields::GetObject(std::string_view name) const {
    const Json* v = Find(node_->json, name);
    if (!v) return Fields();
    // FieldsFromJson would accept null as an empty set; checking first makes a stored null an
    // error that names the field. The nested object is then copied into a node of its own, so the
    // result does not depend on this set's lifetime.
    if (!v->is_object()) WrongKind(name, "a field set");
    return FieldsFromJson(*v);
}

std::vector<Fields> Fields::GetList(std::string_view name) const {
    std::vector<Fields> out;
    const Json* v = Find(node_->json, name);
    if (!v) return out;
    if (!v->is_array()) WrongKind(name, "a list");
    for (const auto& item : *v) {
        // One unfitting item rejects the whole list; the caller never gets a partial one.
        if (!item.is_object()) WrongKind(name, "a list of field sets");
        out.push_back(FieldsFromJson(item));
    }
    return out;
}

std::vector<std::string> Fields::GetStringList(std::string_view name) const {
    std::vector<std::string> out;
    const Json* v = Find(node_->json, name);
    if (!v) return out;
    if (!v->is_array()) WrongKind(name, "a list");
    for (const auto& item : *v) {
        if (!item.is_string()) WrongKind(name, "a list of texts");
        out.push_back(item.get<std::string>());
    }
    return out;
}

std::vector<double> Fields::GetNumberList(std::string_view name) const {
    std::vector<double> out;
    const Json* v = Find(node_->json, name);
    if (!v) return out;
    if (!v->is_array()) WrongKind(name, "a list");
    for (const auto& item : *v) out.push_back(NumberOf(item, name));
    return out;
}

std::string Fields::ToJson() const { return node_->json.dump(); }

}  // namespace Engine
