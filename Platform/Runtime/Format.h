#pragma once
// Composite formatting ("{0}", "{1}"; "{{" and "}}" for single braces; anything else is a
// format error) and the number forms the layer shows.
#include <concepts>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace Runtime {

// The general single-precision form: seven significant digits, trailing zeros dropped,
// scientific notation ("1E-05", "1.5E+15") when the exponent is below -4 or above 6.
std::string FormatGeneral(float value);
// The general double-precision form: fifteen significant digits, same rules.
std::string FormatGeneral(double value);
// Fixed notation with exactly `decimals` decimals, rounded half away from zero on the exact
// value ("f1": 1.5 gives "1.5", 0.25 gives "0.3", 0 gives "0.0").
std::string FormatFixed(double value, int decimals);

// The text an argument takes in a composite format.
inline std::string ToText(const std::string& s) { return s; }
inline std::string ToText(std::string_view s) { return std::string(s); }
inline std::string ToText(const char* s) { return s ? std::string(s) : std::string(); }
inline std::string ToText(char c) { return std::string(1, c); }
inline std::string ToText(bool b) { return b ? "True" : "False"; }
inline std::string ToText(float f) { return FormatGeneral(f); }
inline std::string ToText(double d) { return FormatGeneral(d); }
template <class T>
    requires(std::integral<T> && !std::same_as<T, bool> && !std::same_as<T, char>)
std::string ToText(T value) {
    return std::to_string(value);
}
template <class T>
    requires std::is_enum_v<T>
std::string ToText(T value) {
    return std::to_string(static_cast<std::underlying_type_t<T>>(value));
}

// Fills a composite format with already converted argument texts; raises FormatException.
std::string FormatTexts(std::string_view format, const std::vector<std::string>& args);

// Fills `format` with the texts of `args`; raises FormatException for a malformed format
// or an index beyond the arguments. Inserted texts are not read as format syntax.
template <class... Args>
std::string Format(std::string_view format, const Args&... args) {
    return FormatTexts(format, std::vector<std::string>{ToText(args)...});
}

}  // namespace Runtime
