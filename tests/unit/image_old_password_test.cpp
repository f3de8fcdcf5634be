// The old password as entered: the characters kq57's prompt takes and the bytes they make,
// for the prompt and for kq57-prog --password alike.
#include "image/old_password.h"

#include <gtest/gtest.h>

namespace {

struct PasswordCase {
    const char *text;
    bool ok;
    uint8_t bytes[2];
};

const PasswordCase kPasswords[] = {
    {.text = "0000", .ok = true, .bytes = {0x00, 0x00}},
    {.text = "1234", .ok = true, .bytes = {0x12, 0x34}},
    {.text = "9999", .ok = true, .bytes = {0x99, 0x99}},
    {.text = "ABC1", .ok = true, .bytes = {0xAB, 0xC1}},
    {.text = "abc1", .ok = true, .bytes = {0xAB, 0xC1}},
    {.text = "FfEe", .ok = true, .bytes = {0xFF, 0xEE}},
    // 16 x 16: the first position loses its high bits
    {.text = "G000", .ok = true, .bytes = {0x00, 0x00}},
    // 16 in a second position carries into the high nibble
    {.text = "0G00", .ok = true, .bytes = {0x10, 0x00}},
    // 16 x 35 + 35 = 595 = 0x253
    {.text = "ZZZZ", .ok = true, .bytes = {0x53, 0x53}},
    {.text = "", .ok = false, .bytes = {}},
    {.text = "123", .ok = false, .bytes = {}},
    {.text = "12345", .ok = false, .bytes = {}},
    {.text = "12-4", .ok = false, .bytes = {}},
    {.text = "12 4", .ok = false, .bytes = {}},
    {.text = "\xC3\x84"
             "12",
     .ok = false,
     .bytes = {}},
};

TEST(OldPassword, TakesFourDigitsOrLettersAsThePromptDoes) {
    for (const PasswordCase &c : kPasswords) {
        uint8_t bytes[2] = {0x5A, 0x5A};
        EXPECT_EQ(oldPasswordFromText(c.text, bytes), c.ok) << c.text;
        if (!c.ok) {
            EXPECT_EQ(bytes[0], 0x5A) << c.text << ": nothing changes";
            EXPECT_EQ(bytes[1], 0x5A) << c.text;
            continue;
        }
        EXPECT_EQ(bytes[0], c.bytes[0]) << c.text;
        EXPECT_EQ(bytes[1], c.bytes[1]) << c.text;
    }
}

TEST(OldPassword, CharacterValues) {
    const std::pair<int, int> kValues[] = {{'0', 0},  {'9', 9},  {'A', 10}, {'a', 10}, {'F', 15},
                                           {'Z', 35}, {'z', 35}, {'@', -1}, {'[', -1}, {'`', -1},
                                           {'{', -1}, {'/', -1}, {':', -1}, {8, -1},   {13, -1}};
    for (auto [code, value] : kValues) EXPECT_EQ(oldPasswordValue(code), value) << code;
}

} // namespace
