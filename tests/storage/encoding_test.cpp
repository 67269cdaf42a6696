// Windows-1252 on disk, UTF-8 in the program.
#include <gtest/gtest.h>

#include "storage/windows1252.h"

namespace kalvor {
namespace {

TEST(Windows1252, EveryByteSurvivesAReadAndAWrite)
{
    std::string all;
    for (int b = 1; b < 256; ++b)
        all += static_cast<char>(b);
    const std::string utf8 = fromWindows1252(all);
    int replaced = -1;
    EXPECT_EQ(toWindows1252(utf8, &replaced), all);
    EXPECT_EQ(replaced, 0);
    EXPECT_EQ(fromWindows1252("\x80\xE9\x93\x9F"), "\u20AC\u00E9\u201C\u0178");
    // Bytes without a character come in as the C1 control of that number.
    EXPECT_EQ(fromWindows1252("\x81\x9D"), "\u0081\u009D");
}

TEST(Windows1252, WhatTheCodePageCannotHoldBecomesAQuestionMark)
{
    const struct {
        std::string in, out;
        int replaced;
    } cases[] = {
        {"plain", "plain", 0},
        {"\u00E9\u20AC", "\xE9\x80", 0},
        {"a\u2192b", "a?b", 1},
        {"\u65E5\u672C\u8A9E", "???", 3},
        {"x\U0001F600y", "x?y", 1},
        {"\u0080", "?", 1},                 // a C1 control whose byte is a character
        {"bad \xC3( seq", "bad ?( seq", 1}, // malformed UTF-8
        {"cut \xE2\x82", "cut ?", 1},
        {"\xFF\xFE", "??", 2},
    };
    for (const auto& c : cases) {
        int replaced = -1;
        EXPECT_EQ(toWindows1252(c.in, &replaced), c.out) << c.in;
        EXPECT_EQ(replaced, c.replaced) << c.in;
        EXPECT_EQ(fitsWindows1252(c.in), c.replaced == 0) << c.in;
    }
}

} // namespace
} // namespace kalvor
