#include "Runtime/Format.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "Runtime/Exceptions.h"

namespace Runtime {

namespace {

std::string General(double value, int precision) {
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value < 0 ? "-Infinity" : "Infinity";
    if (value == 0) return std::signbit(value) ? "-0" : "0";

    // d.dddddE±x with `precision` significant digits, rounded by printf (half to even on the
    // exact binary value, which is what the shortest correct conversion gives).
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*E", precision - 1, value);
    std::string s(buf);
    const bool negative = s[0] == '-';
    if (negative) s.erase(0, 1);
    const auto ePos = s.find('E');
    const int exponent = std::atoi(s.c_str() + ePos + 1);
    std::string digits;
    for (std::size_t i = 0; i < ePos; ++i)
        if (s[i] != '.') digits += s[i];
    while (digits.size() > 1 && digits.back() == '0') digits.pop_back();

    std::string out = negative ? "-" : "";
    if (exponent > -5 && exponent < precision) {
        if (exponent < 0) {
            out += "0.";
            out.append(static_cast<std::size_t>(-exponent - 1), '0');
            out += digits;
        } else {
            const auto intDigits = static_cast<std::size_t>(exponent + 1);
            if (digits.size() <= intDigits) {
                out += digits;
                out.append(intDigits - digits.size(), '0');
            } else {
                out += digits.substr(0, intDigits);
                out += '.';
                out += digits.substr(intDigits);
            }
        }
    } else {
        out += digits[0];
        if (digits.size() > 1) {
            out += '.';
            out += digits.substr(1);
        }
        char e[16];
        std::snprintf(e, sizeof e, "E%c%02d", exponent < 0 ? '-' : '+', std::abs(exponent));
        out += e;
    }
    return out;
}

}  // namespace

std::string FormatGeneral(float value) { return General(static_cast<double>(value), 7); }
std::string FormatGeneral(double value) { return General(value, 15); }

std::string FormatFixed(double value, int decimals) {
    if (decimals < 0) throw FormatException("The number of decimals cannot be negative.");
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value < 0 ? "-Infinity" : "Infinity";
    // Every double has a finite decimal expansion; 1100 fractional digits hold it exactly,
    // so the half-away-from-zero decision below is made on the exact value.
    static thread_local std::vector<char> buf(2048);
    const int n = std::snprintf(buf.data(), buf.size(), "%.1100f", std::fabs(value));
    std::string s(buf.data(), static_cast<std::size_t>(n));
    const auto dot = s.find('.');
    std::string intPart = s.substr(0, dot);
    std::string frac = s.substr(dot + 1);
    std::string kept = intPart + frac.substr(0, static_cast<std::size_t>(decimals));
    const bool roundUp = frac[static_cast<std::size_t>(decimals)] >= '5';
    if (roundUp) {
        int i = static_cast<int>(kept.size()) - 1;
        while (i >= 0) {
            if (kept[static_cast<std::size_t>(i)] == '9') {
                kept[static_cast<std::size_t>(i)] = '0';
                --i;
            } else {
                ++kept[static_cast<std::size_t>(i)];
                break;
            }
        }
        if (i < 0) {
            kept.insert(kept.begin(), '1');
            intPart.insert(intPart.begin(), '0');
        }
    }
    std::string out = kept.substr(0, intPart.size());
    if (decimals > 0) out += '.' + kept.substr(intPart.size());
    bool allZero = out.find_first_not_of("0.") == std::string::npos;
    if (value < 0 && !allZero) out.insert(out.begin(), '-');
    return out;
}

std::string FormatTexts(std::string_view format, const std::vector<std::string>& args) {
    std::string out;
    out.reserve(format.size() + 16);
    for (std::size_t i = 0; i < format.size(); ++i) {
        const char c = format[i];
        if (c == '{') {
            if (i + 1 < format.size() && format[i + 1] == '{') {
                out += '{';
                ++i;
                continue;
            }
            std::size_t j = i + 1;
            std::size_t index = 0;
            bool any = false;
            while (j < format.size() && format[j] >= '0' && format[j] <= '9') {
                index = index * 10 + static_cast<std::size_t>(format[j] - '0');
                if (index > 1'000'000) throw FormatException("Index (zero based) must be greater than or equal to zero and less than the size of the argument list.");
                any = true;
                ++j;
            }
            if (!any || j >= format.size() || format[j] != '}')
                throw FormatException("Input string was not in a correct format.");
            if (index >= args.size())
                throw FormatException("Index (zero based) must be greater than or equal to zero and less than the size of the argument list.");
            out += args[index];
            i = j;
        } else if (c == '}') {
            if (i + 1 < format.size() && format[i + 1] == '}') {
                out += '}';
                ++i;
                continue;
            }
            throw FormatException("Input string was not in a correct format.");
        } else {
            out += c;
        }
    }
    return out;
}

}  // namespace Runtime
