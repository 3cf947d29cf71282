/*
 * Drives the table through growth, lookup, iteration and clearing, first with int keys and then
 * with pointer keys. A lookup gives a pointer to the stored value, or null for a missing key;
 * FindOrAdd gives a reference and adds a fresh value when the key is new.
 */
#include "Runtime/FlatTable.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

using Runtime::FlatTable;

// Keys spread over growth steps and across the sign boundary; every one keeps its own value.
TEST(FlatTableTest, EveryKeyKeepsItsValueAcrossGrowth) {
    FlatTable<int, std::string> table;
    EXPECT_EQ(table.Find(0), nullptr);
    std::vector<int> keys;
    // These are 1000 distinct multiples of 7919, from -3959500 to 3951581. Key 0 is among them and
    // key 1 is not, so looking up 1 later must miss.
    for (int i = -500; i < 500; ++i) keys.push_back(i * 7919);
    for (int key : keys) {
        std::string& value = table.FindOrAdd(key);
        EXPECT_TRUE(value.empty()) << key << " was new";
        value = std::to_string(key);
    }
    for (int key : keys) {
        const std::string* found = table.Find(key);
        ASSERT_NE(found, nullptr) << key;
        EXPECT_EQ(*found, std::to_string(key));
        EXPECT_EQ(&table.FindOrAdd(key), found) << key << ": a second add finds the same value";
    }
    EXPECT_EQ(table.Find(1), nullptr);
    int seen = 0;
    table.ForEach([&](int key, const std::string& value) {
        EXPECT_EQ(value, std::to_string(key));
        ++seen;
    });
    EXPECT_EQ(seen, static_cast<int>(keys.size()));
}

TEST(FlatTableTest, PointerKeysAndClearing) {
    std::array<int, 64> objects{};
    FlatTable<const int*, int> table;
    for (int i = 0; i < 64; ++i) table.FindOrAdd(&objects[i]) = i;
    for (int i = 0; i < 64; ++i) {
        ASSERT_NE(table.Find(&objects[i]), nullptr);
        EXPECT_EQ(*table.Find(&objects[i]), i);
    }
    // Null was not added, so it must be reported as missing.
    EXPECT_EQ(table.Find(nullptr), nullptr);

    table.Clear();
    for (const int& o : objects) EXPECT_EQ(table.Find(&o), nullptr);
    int seen = 0;
    table.ForEach([&](const int*, int) { ++seen; });
    EXPECT_EQ(seen, 0);
    table.FindOrAdd(&objects[3]) = 30;
    EXPECT_EQ(*table.Find(&objects[3]), 30) << "a cleared table takes keys again";
}
