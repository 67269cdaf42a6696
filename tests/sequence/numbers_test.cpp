#include <gtest/gtest.h>

#include "sequence/numbers.h"

using namespace kalvor;

TEST(Numbers, ReadingPutsAZeroInFront)
{
    struct Case {
        std::string text;
        std::optional<int> value;
    };
    const std::vector<Case> cases = {
        {"", 0},        {"127", 127},   {"007", 7},      {"1.5", 2},     {"2.5", 2},
        {"3.5", 4},     {".5", 0},      {"32767", 32767}, {"32768", std::nullopt},
        {"40000", std::nullopt}, {"-5", std::nullopt}, {"1.2.3", std::nullopt},
        {"abc", std::nullopt}, {" 1", std::nullopt}, {"1e3", std::nullopt}, {"32767.5", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto got = readCellInt16(c.text);
        if (c.value)
            EXPECT_EQ(got, std::optional<std::int16_t>(static_cast<std::int16_t>(*c.value))) << '"' << c.text << '"';
        else
            EXPECT_FALSE(got.has_value()) << '"' << c.text << '"';
    }
    EXPECT_DOUBLE_EQ(*readCellNumber("1.35"), 1.35);
    EXPECT_EQ(cellNumberOr0("1..2"), 0.0);
}

TEST(Numbers, WritingSinglePrecision)
{
    const std::vector<std::pair<float, std::string>> cases = {
        {0.2f, "0.2"},   {1.35f, "1.35"}, {12.0f, "12"},     {0.0f, "0"},
        {0.6f, "0.6"},   {150000.0f, "150000"}, {1234.567f, "1234.567"},
        {0.01f, "0.01"}, {327.67f, "327.67"}, {3.0f / 7.0f, "0.4285714"},
        {1234567.8f, "1234568"},
    };
    for (const auto& [v, text] : cases)
        EXPECT_EQ(formatSingle(v), text) << v;
    // A running sum of 0.01 steps stored as single precision still prints cleanly.
    float sum = 0;
    for (int i = 0; i < 3; ++i)
        sum = toSingle(static_cast<double>(sum) + 0.01 * 20);
    EXPECT_EQ(formatSingle(sum), "0.6");
}

TEST(Numbers, RoundingAndIntegers)
{
    EXPECT_EQ(roundHalfEven(0.5), 0);
    EXPECT_EQ(roundHalfEven(1.5), 2);
    EXPECT_EQ(roundHalfEven(-2.5), -2);
    EXPECT_EQ(formatInt(-5), "-5");
    EXPECT_EQ(formatInt(0), "0");
}
