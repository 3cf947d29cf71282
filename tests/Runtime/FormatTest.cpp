/*
 * Pins down the exact text made by the formatting functions: numbered placeholders with doubled
 * braces, a general float form and a fixed-decimal form. Malformed format strings and a negative
 * decimal count raise FormatException.
 */
#include <gtest/gtest.h>

#include "Runtime/Exceptions.h"
#include "Runtime/Format.h"

using Runtime::Format;
using Runtime::FormatException;

TEST(Format, FillsPlaceholdersAndBraces) {
    struct Case {
        const char* format;
        const char* expected;
    } cases[] = {
        {"plain", "plain"},
        {"{0} is already loaded", "Alpha is already loaded"},
        {"{1}-{0}-{1}", "7-Alpha-7"},
        {"{{0}}", "{0}"},
        {"a{{b}}c", "a{b}c"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(Format(c.format, "Alpha", 7), c.expected) << c.format;
}

TEST(Format, InsertedTextIsNotReadAsFormat) {
    // The first argument itself looks like a malformed format. A second pass over the result would
    // raise or change it.
    EXPECT_EQ(Format("[{0}]", "{1}}{"), "[{1}}{]");
}

TEST(Format, MalformedFormatsRaise) {
    // One argument is passed, so {0} is the only valid placeholder and {1} is out of range.
    const char* bad[] = {"{", "}", "a{b", "{0", "{x}", "{ 0}", "{0 }", "{0:f1}", "{0,3}", "{1}", "{}", "}{"};
    for (const char* f : bad) EXPECT_THROW((void)Format(f, "only"), FormatException) << f;
}

TEST(Format, IntegersArePlainDecimal) {
    EXPECT_EQ(Format("Map{0}.txt", -12), "Map-12.txt");
    EXPECT_EQ(Format("{0}", 1000), "1000");
    EXPECT_EQ(Format("{0}", static_cast<long long>(-9'000'000'000)), "-9000000000");
}

TEST(NumberForms, GeneralSinglePrecision) {
    // At most seven significant digits are kept: 1234567 stays whole, while 12345678 rounds to
    // 1.234568E+07. Small values switch to an exponent between 0.0001 and 0.00001.
    struct Case {
        float value;
        const char* expected;
    } cases[] = {
        {1.0f / 3.0f * 100.0f, "33.33334"},
        {30.000002f, "30"},
        {0.00001f, "1E-05"},
        {0.0001f, "0.0001"},
        {0.5f, "0.5"},
        {1234567.0f, "1234567"},
        {12345678.0f, "1.234568E+07"},
        {-2.5f, "-2.5"},
        {0.0f, "0"},
        {100.0f, "100"},
        {1.5e15f, "1.5E+15"},
    };
    for (const auto& c : cases) EXPECT_EQ(Runtime::FormatGeneral(c.value), c.expected) << c.expected;
}

TEST(NumberForms, FixedOneDecimalRoundsHalfAwayFromZero) {
    // Halves move away from zero, so 0.25 gives 0.3 and -0.25 gives -0.3. A negative that rounds
    // to zero loses its sign.
    struct Case {
        double value;
        const char* expected;
    } cases[] = {
        {1572864.0f / 1048576.0f, "1.5"},
        {0.25, "0.3"},
        {0.0, "0.0"},
        {10485760.0f / 1048576.0f, "10.0"},
        {-0.25, "-0.3"},
        {0.04, "0.0"},
        {9.95f, "9.9"},  // the float just below 9.95
        {9.96, "10.0"},
        {-0.04, "0.0"},
        {2.25, "2.3"},
    };
    for (const auto& c : cases) EXPECT_EQ(Runtime::FormatFixed(c.value, 1), c.expected) << c.expected;
    EXPECT_EQ(Runtime::FormatFixed(2.5, 0), "3");
    EXPECT_EQ(Runtime::FormatFixed(0.125, 2), "0.13");
    EXPECT_THROW((void)Runtime::FormatFixed(1.0, -1), FormatException);
}
