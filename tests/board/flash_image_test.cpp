/*
 * Checks addShowToHex, which merges a show image into Intel HEX firmware text. A good merge writes
 * the show as records from 0x2000, keeps the single end record last and leaves every checksum
 * valid; each bad input makes it return false with a reason naming the fault. checksumsHold
 * recomputes the record sums over the output.
 */
#include <gtest/gtest.h>

#include "board/flash_image.h"

using namespace kalvor::board;

namespace {

// Sums every record's bytes: each must come to 0 modulo 256.
bool checksumsHold(const std::string& hex)
{
    std::size_t at = 0;
    // Needs every record to end in '\n'. Summing starts after ':' and includes the checksum byte,
    // which makes a sound record total 0 modulo 256.
    while (at < hex.size()) {
        const std::size_t end = hex.find('\n', at);
        unsigned sum = 0;
        for (std::size_t i = at + 1; i + 1 < end; i += 2)
            sum += static_cast<unsigned>(std::stoul(hex.substr(i, 2), nullptr, 16));
        if (sum % 256 != 0)
            return false;
        at = end + 1;
    }
    return true;
}

} // namespace

TEST(FlashImage, AddsTheShowAtItsPlaceBeforeTheEndRecord)
{
    // The input uses "\r\n" line ends, yet the output's last 12 characters are ":00000001FF" and
    // '\n'.
    const std::string firmware = ":100000000C9434000C943E000C943E000C943E0082\r\n:00000001FF\r\n";
    ShowImage show;
    show.steps = 2;
    // 42 bytes become records of 16, 16 and 10 bytes at 0x2000, 0x2010 and 0x2020; the 0x0A count
    // shows in the last one.
    show.bytes.assign(42, 0xAB);
    std::string hex, why;
    ASSERT_TRUE(addShowToHex(firmware, show, hex, &why)) << why;
    EXPECT_EQ(hex.rfind(":00000001FF\n"), hex.size() - 12);
    EXPECT_NE(hex.find(":10200000ABABABABABABABABABABABABABABABAB"), std::string::npos);
    EXPECT_NE(hex.find(":0A202000ABABABABABABABABABAB"), std::string::npos);
    EXPECT_TRUE(checksumsHold(hex));
}

TEST(FlashImage, RefusesWhatWouldNotFitOrIsNoFirmware)
{
    ShowImage small;
    small.bytes.assign(31, 1);
    ShowImage huge;
    huge.steps = 3000;
    huge.bytes.assign(kHeaderSize + 3000 * kStepSize, 1);
    const std::string ok = ":00000001FF\n";
    struct Case {
        const char* name;
        std::string firmware;
        const ShowImage& show;
        const char* reason;
    };
    const Case cases[] = {
        {"firmware past 0x2000", ":021FFF000C9440\n" + ok, small, "past 0x2000"},
        {"show past the bootloader", ok, huge, "the flash keeps at most 2046"},
        {"no end record", ":100000000C9434000C943E000C943E000C943E0082\n", small, "no end record"},
        {"not HEX", "hello\n" + ok, small, "not an Intel HEX file"},
        {"a damaged record", ":100000000C9434000C943E000C943E000C943E0083\n" + ok, small, "wrong checksum"},
    };
    for (const Case& c : cases) {
        std::string hex, why;
        EXPECT_FALSE(addShowToHex(c.firmware, c.show, hex, &why)) << c.name;
        EXPECT_NE(why.find(c.reason), std::string::npos) << c.name << ": " << why;
    }
}
