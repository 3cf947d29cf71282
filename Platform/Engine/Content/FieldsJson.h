#pragma once
// Private to the engine's content code: field sets over parsed JSON.
#include <nlohmann/json.hpp>

#include "Engine/Content/Fields.h"

namespace Engine {

struct Fields::Node {
    nlohmann::ordered_json json;
};

// Wraps a JSON object (an empty object when `json` is null).
Fields FieldsFromJson(nlohmann::ordered_json json);

// Parses JSON text; raises Runtime::FormatException with `what` in the text on a syntax error.
nlohmann::ordered_json ParseJson(std::string_view text, const std::string& what);

}  // namespace Engine
