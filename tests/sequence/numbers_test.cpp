#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>

#include "sequence/numbers.h"

using namespace kalvor;

TEST(Numbers, ReadingPutsAZeroInFront)
{
    struct Case {
        std::string text;
        std::optional<int> value;
    };
    const std::vector<Case> cases = {
        {"", 0},
        {"127", 127},
        {"007", 7},
        {"1.5", 2},
        {"2.5", 2},
        {"3.5", 4},
        {".5", 0},
        {"32767", 32767},
        {"32768", std::nullopt},
        {"40000", std::nullopt},
        {"-5", std::nullopt},
        {"1.2.3", std::nullopt},
        {"abc", std::nullopt},
        {" 1", std::nullopt},
        {"1e3", std::nullopt},
        {"32767.5", std::nullopt},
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

// The digit-by-digit reading of plain cells against the full reading: every
// text it takes gives the very same result, and it leaves the texts it cannot
// settle (long, signed, exponent, spaces) to the full reading.
TEST(Numbers, PlainCellsReadAsTheFullReading)
{
    struct Case {
        std::string text;
        bool plain;
    };
    const std::vector<Case> cases = {
        {"", true},
        {"0", true},
        {"00000000000000000000042", true},
        {"32767", true},
        {"32768", true},
        {"99999", true},
        {"100000", false},
        {"032767.5", true},
        {"32766.5", true},
        {"2.5", true},
        {"3.5", true},
        {"2.500000001", true},
        {"2.4999999999", false},
        {"3.499999999", true},
        {"0.5", true},
        {".5", true},
        {".", true},
        {"7.", true},
        {"1.5000000000", false},
        {"-5", false},
        {"+5", false},
        {" 1", false},
        {"1 ", false},
        {"1e3", false},
        {"1.2.3", false},
        {"0x10", false},
        {"1,5", false},
        {"3.49999999999999999", false},
        {"32766.4999999999999", false},
        {"\t", false},
        {"9999999999999999999999", false},
    };
    for (const auto& c : cases) {
        std::optional<std::int16_t> plain;
        EXPECT_EQ(readPlainCellInt16(c.text, plain), c.plain) << '"' << c.text << '"';
        if (c.plain) {
            EXPECT_EQ(plain, readCellInt16Fully(c.text)) << '"' << c.text << '"';
        }
        EXPECT_EQ(readCellInt16(c.text), readCellInt16Fully(c.text)) << '"' << c.text << '"';
    }

    // Random texts of digits and points, many of them halves and near-halves.
    std::mt19937 rng(13);
    const std::string alphabet = "0123456789.5559000";
    std::uniform_int_distribution<std::size_t> length(0, 16), pick(0, alphabet.size() - 1);
    int taken = 0;
    for (int i = 0; i < 200000; ++i) {
        std::string text;
        for (std::size_t n = length(rng); n > 0; --n)
            text += alphabet[pick(rng)];
        std::optional<std::int16_t> plain;
        if (readPlainCellInt16(text, plain)) {
            ++taken;
            ASSERT_EQ(plain, readCellInt16Fully(text)) << '"' << text << '"';
        }
    }
    EXPECT_GT(taken, 20000);
}

TEST(Numbers, WritingSinglePrecision)
{
    const std::vector<std::pair<float, std::string>> cases = {
        {0.2f, "0.2"},
        {1.35f, "1.35"},
        {12.0f, "12"},
        {0.0f, "0"},
        {0.6f, "0.6"},
        {150000.0f, "150000"},
        {1234.567f, "1234.567"},
        {0.01f, "0.01"},
        {327.67f, "327.67"},
        {3.0f / 7.0f, "0.4285714"},
        {1234567.8f, "1234568"},
        // Just below a power of ten the seventh digit is still there.
        {0.099999994f, "0.09999999"},
        {99.99999f, "99.99999"},
        {9999999.0f, "9999999"},
        {9.9999996f, "10"},
        // Small and large values stay plain digits that the reader takes.
        {0.00005f, "0.00005"},
        {1.5e-7f, "0.00000015"},
        {12345678.0f, "12345680"},
        {1.5e7f, "15000000"},
        {-0.0f, "0"},
        {-1.35f, "-1.35"},
        {std::numeric_limits<float>::infinity(), "340282300000000000000000000000000000000"},
        {std::numeric_limits<float>::quiet_NaN(), "0"},
    };
    for (const auto& [v, text] : cases)
        EXPECT_EQ(formatSingle(v), text) << v;
    // A running sum of 0.01 steps stored as single precision still prints cleanly.
    float sum = 0;
    for (int i = 0; i < 3; ++i)
        sum = toSingle(static_cast<double>(sum) + 0.01 * 20);
    EXPECT_EQ(formatSingle(sum), "0.6");
}

// Whatever single is written, the program reads the text back as that value
// to seven significant digits. For every single up to 1e9 (far beyond what a
// cell holds) the number read, kept as a single, writes as the same text
// again, so no digit drifts however often a cell is validated. Above 8.6e9
// and among subnormals a single is coarser than seven digits, so there the
// second pass may move the last digit.
TEST(Numbers, EverySingleWrittenReadsBack)
{
    auto check = [](float v) {
        const std::string text = formatSingle(v);
        const auto back = readCellNumber(text);
        ASSERT_TRUE(back.has_value()) << text;
        const double unit = std::pow(10.0, std::floor(std::log10(static_cast<double>(v))) - 6);
        ASSERT_LE(std::fabs(*back - static_cast<double>(v)), unit / 2 * (1 + 1e-9)) << text;
        if (v >= std::numeric_limits<float>::min() && v <= 1e9f) {
            ASSERT_EQ(formatSingle(toSingle(*back)), text) << v;
        }
    };
    // Both neighbours of every power of ten a single can reach.
    for (int k = -45; k <= 38; ++k) {
        const float p = static_cast<float>(std::pow(10.0, k));
        for (float v : {std::nextafter(p, 0.0f), p, std::nextafter(p, 3.4e38f)})
            if (v > 0 && std::isfinite(v))
                check(v);
    }
    // And a wide spread of bit patterns, subnormals included.
    std::mt19937 rng(7);
    std::uniform_int_distribution<std::uint32_t> bits(1, 0x7F7FFFFFu);
    for (int i = 0; i < 300000; ++i) {
        const std::uint32_t b = bits(rng);
        float v;
        std::memcpy(&v, &b, sizeof v);
        check(v);
    }
}

TEST(Numbers, RoundingAndIntegers)
{
    EXPECT_EQ(roundHalfEven(0.5), 0);
    EXPECT_EQ(roundHalfEven(1.5), 2);
    EXPECT_EQ(roundHalfEven(-2.5), -2);
    EXPECT_EQ(formatInt(-5), "-5");
    EXPECT_EQ(formatInt(0), "0");
}
