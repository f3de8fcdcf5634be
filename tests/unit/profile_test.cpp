// Profiles: the reader against a table of good and bad lines, the writer's text for the
// default image, and round trips of the default image, a simulated pager's memory and images
// the form cannot show.
#include "image/image.h"
#include "peer/pager_model.h"
#include "profile/profile.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using Image = std::vector<uint8_t>;

// Returns a fresh copy of the kImageSize default bytes, so a test may change its image without
// touching the shared table or another test's copy.
Image defaultImage() {
    return Image(DefaultImage, DefaultImage + kImageSize);
}

// Runs the writer into a buffer of kProfileMaxText and returns its text. formatProfile gives the
// length written, and a result of 0 or less fails the test. EXPECT_GT does not stop the function,
// so the length is clamped as well: a negative int handed to the string constructor would turn
// into a huge size.
std::string profileOf(const Image &image) {
    char text[kProfileMaxText];
    int n = formatProfile(image.data(), text, sizeof text);
    EXPECT_GT(n, 0);
    return std::string(text, n > 0 ? n : 0);
}

// Whether the profile is taken; a refusal is always kProfileBadText.
bool parse(const std::string &text, Image *image, ProfileError *error) {
    // The length is passed on its own, so a text with a NUL byte inside reaches the reader whole.
    // The reader writes through image->data(), so the caller must have sized the vector to
    // kImageSize beforehand.
    ProfileResult r =
        parseProfile(text.data(), static_cast<int>(text.size()), image->data(), error);
    // Any third result fails here, which lets callers work with a plain bool and still know that a
    // refusal was kProfileBadText.
    EXPECT_TRUE(r == kProfileOk || r == kProfileBadText) << r;
    return r == kProfileOk;
}

// The header and one line over the default image (no image lines).
struct LineCase {
    // Serves two tables: a profile line that goes under the header, and a whole setting text for
    // applyProfileSetting.
    const char *line;
    // Pairs of image offset and expected value. An empty list means that the line must leave the
    // defaults as they are, as for a comment or a blank line.
    std::vector<std::pair<int, uint8_t>> bytes; // image bytes the line sets
};

// Each line is tried alone, so the values follow from the default image. Address digits are packed
// two to a byte after a leading zero nibble: 12 is filled up to 0000012 and stored as 00 00 00 12.
// Disable turns byte 32 from 01 into 81 and leaves 23 in byte 33. Options that share a byte change
// only their own bit: byte 82 goes from 1E to 1A for the columns and to 16 for the rows. The
// Welcome Line literal is split because a hex escape would otherwise swallow the letter a that
// follows it.
const LineCase kGoodLines[] = {
    {"Title Line = \"HELLO\"",
     {{4, 'H'}, {5, 'E'}, {8, 'O'}, {9, ' '}, {17, ' '}}}, // shorter: blanks behind
    {"Title Line = \"say \"hi\" #1   \"", {{4, 's'}, {8, '"'}, {13, '#'}}},
    {"Welcome Line = \"\xC3\x87"
     "a va\"",
     {{18, 0x80}, {19, 'a'}, {22, 'a'}}}, // UTF-8 of 0x80
    {"Password = 1234", {{56, 0x12}, {57, 0x34}}},
    {"Address1 = 7654321", {{32, 0x07}, {33, 0x65}, {34, 0x43}, {35, 0x21}}},
    {"Address3 = 0000100", {{40, 0x00}, {41, 0x00}, {42, 0x01}, {43, 0x00}}}, // was disabled
    {"Address1 = Disable", {{32, 0x81}, {33, 0x23}}},                         // digits kept
    {"Address4 = Disable", {{44, 0x81}}},                                     // stays as it is
    {"Dipol = Inverted", {{68, 0x80}}},
    {"Baud Rate = 512  bps", {{69, 0x20}}},
    {"baud rate = 512 BPS", {{69, 0x20}}}, // case and blank runs do not matter
    {"Baud Rate = 2400 bps", {{69, 0x10}}},
    {"Baud Rate = 2400", {{69, 0x10}}}, // the option's first word names it
    {"Baud Rate = 512", {{69, 0x20}}},
    {"Address1 = 12", {{32, 0x00}, {33, 0x00}, {34, 0x00}, {35, 0x12}}}, // is 0000012
    {"Address2 = 7", {{36, 0x00}, {37, 0x00}, {38, 0x00}, {39, 0x07}}},
    {"Address3 = 100", {{40, 0x00}, {41, 0x00}, {42, 0x01}, {43, 0x00}}}, // was disabled
    {"Key Tone = Disable", {{80, 0xB0}}},
    {"LCD Contrast Level = 15", {{83, 0x0F}}},
    {"LCD Contrast Level = 0", {{83, 0x00}}},
    {"LCD Column Mapping = Normal", {{82, 0x1A}}},
    {"LCD Row Mapping = Normal", {{82, 0x16}}}, // the label's blank runs need not be kept
    {"Address1 Type = Public", {{48, 0x88}, {49, 0x88}}},
    {"Address2 Type = Person", {{50, 0x00}, {51, 0x00}}},
    {"Manual Program = Disable", {{81, 0x02}}},
    {"AIR Program = Disable", {{81, 0x04}}},
    {"AIR Password = \"ab cd ef\"", {{100, 'a'}, {102, ' '}, {107, 'f'}}},
    {"  Dipol=\"Normal\"  ", {{68, 0x00}}}, // quotes allowed on an option, blanks around
    {"# Dipol = Inverted", {}},
    {"", {}},
};

// Reads each line of kGoodLines under a header, with no image lines, and compares the result with
// the default image plus the bytes the case names.
TEST(ProfileReader, GoodLinesSetTheFieldsBytes) {
    for (const LineCase &c : kGoodLines) {
        // 0xEE occurs nowhere in the default image, so a byte the reader forgets to fill from the
        // defaults shows up in the comparison below.
        Image image(kImageSize, 0xEE);
        ProfileError error;
        // A refused line ends the whole test, because the byte checks would mean nothing on an
        // image that was not filled.
        ASSERT_TRUE(parse(std::string(kProfileHeader) + "\n" + c.line + "\n", &image, &error))
            << c.line << ": " << error.text;
        Image expected = defaultImage();
        // The named bytes are laid over the defaults, so a case also proves that a field leaves
        // its neighbours alone. Key Tone = Disable, for example, must turn byte 80 from F0 into B0
        // and keep byte 81 at 06.
        for (auto [offset, value] : c.bytes) expected[offset] = value;
        for (int b = 0; b < kImageSize; b++) {
            bool named = false;
            // The comparison binds tighter than |=, so named becomes true as soon as one pair has
            // the offset b.
            for (auto [offset, value] : c.bytes) named |= offset == b;
            // Bytes the case does not name keep the default, except the rest of a text field.
            bool inText = (b >= 4 && b <= 31) || (b >= 100 && b <= 107);
            // A text line rewrites its whole field, blanks included, so the bytes a case leaves
            // out there need not equal the default. For "HELLO" bytes 4, 5, 8, 9 and 17 are
            // compared, while 6 and 7 are passed over. The ranges are the two 14-character lines
            // at 4 to 17 and 18 to 31, and the 8 characters at 100 to 107.
            if (named || !inText) {
                EXPECT_EQ(image[b], expected[b]) << c.line << " byte " << b;
            }
        }
    }
}

// One refused text with the place and the words of its error. The settings test further down uses
// it too; there text is the whole setting and line is not compared.
struct BadCase {
    const char *text; // after the header line
    int line;
    // Looked for as a substring, so a case needs only the words that matter and the rest of the
    // message may change.
    const char *message; // a part of the error text
};

const BadCase kBadLines[] = {
    {"Address1 = 12345678", 2, "Address1: \"12345678\" is not 1 to 7 digits 0-9, or Disable"},
    {"Address1 = 12345A7", 2, "is not 1 to 7 digits 0-9, or Disable"},
    {"Address1 = -12", 2, "is not 1 to 7 digits 0-9, or Disable"},
    {"Password = 12", 2, "Password: \"12\" is not 4 digits 0-9"},
    {"Baud Rate = 9600", 2, "not one of its options: 2400 bps, 512  bps, 1200 bps"},
    {"Baud Rate = bps", 2, "not one of its options: 2400 bps, 512  bps, 1200 bps"},
    {"Password = 12a4", 2, "Password: \"12a4\" is not 4 digits 0-9"},
    {"Password = 12345", 2, "is not 4 digits"},
    {"Baud Rate = 9600 bps", 2, "not one of its options: 2400 bps, 512  bps, 1200 bps"},
    {"Dipol = On", 2, "Dipol: \"On\" is not one of its options: Normal, Inverted"},
    {"LCD Contrast Level = 16", 2,
     "is not one of its options: 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15"},
    {"Address1 Type = Private", 2, "options: Person, Public"},
    {"Key Tone = On", 2, "options: Disable, Enable"},
    {"Title Line = HELLO", 2, "Title Line: the value must be in double quotes"},
    {"Title Line = \"0123456789ABCDE\"", 2, "more than 14 characters"},
    {"AIR Password = \"123456789\"", 2, "more than 8 characters"},
    {"Welcome Line = \"\xE2\x98\xBA\"", 2, "character 1 (code 1) cannot be typed"},
    {"Welcome Line = \"\xFF\"", 2, "not valid UTF-8"},
    {"Welcome Line = \"\xC1\x81\"", 2, "not valid UTF-8"},     // overlong 'A'
    {"Welcome Line = \"\xE0\x80\xA0\"", 2, "not valid UTF-8"}, // overlong blank
    {"Welcome Line = \"\xC3\"", 2, "not valid UTF-8"},         // cut short
    {"Welcome Line = \"\xE2\x98"
     "A\"",
     2, "not valid UTF-8"},                            // no continuation byte
    {"Welcome Line = \"\x98\"", 2, "not valid UTF-8"}, // a stray continuation byte
    {"Welcome Line = \"\xE2\x82\xAC\"", 2, "U+20AC is not a character of the pager"},
    {"Colour = Red", 2, "unknown field \"Colour\"; the fields are Title Line, Welcome Line,"},
    {"Dipol Inverted", 2, "not a \"Label = value\" line or a # comment"},
    {"\n\nDipol = Normal\nDipol = Inverted", 5, "Dipol given twice (first on line 4)"},
    {"Image 000 = 00 11", 2, "Image 000: too few bytes"},
    {"Image 016 = 00 11 22 33 44 55 66 77 88 99 AA BB CC DD EE FF 00", 2, "too many bytes"},
    {"Image 032 = 00 11 22 33 44 55 66 77 88 99 AA BB CC DD EE GG", 2, "\"GG\" is not a byte"},
    {"Image 008 = 00", 2, "unknown field \"Image 008\""},
    {"Image 000 = 00 11 22 33 44 55 66 77 88 99 AA BB CC DD EE FF", 0, "Image 016 is missing"},
};

// Every refusal must give the line and the reason and leave the caller's image untouched, even if
// the reader had already taken earlier lines.
TEST(ProfileReader, BadLinesSayWhereWhatAndWhatIsAllowed) {
    for (const BadCase &c : kBadLines) {
        Image image = defaultImage();
        // The default has 5A here. With a different value, a reader that first loads the defaults
        // into the caller's image and then fails is caught by the comparison with before.
        image[0] = 0x42;
        Image before = image;
        ProfileError error;
        // EXPECT rather than ASSERT, so that one wrong case does not hide the results of the
        // others.
        EXPECT_FALSE(parse(std::string(kProfileHeader) + "\n" + c.text + "\n", &image, &error))
            << c.text;
        EXPECT_EQ(error.line, c.line) << c.text;
        EXPECT_NE(std::string(error.text).find(c.message), std::string::npos)
            << c.text << "\n  said: " << error.text << "\n  expected a part: " << c.message;
        // Compares all the bytes, since a refused profile must not be applied in part.
        EXPECT_EQ(image, before) << c.text << ": nothing changes on an error";
    }
}

// The header must be the very first line and match exactly. An empty text, a field in its place,
// another version number and a header turned into a comment all get the same message.
TEST(ProfileReader, NeedsItsHeaderFirst) {
    const char *const kTexts[] = {"", "Dipol = Normal\n", "kq57-profile 2\n", "# kq57-profile 1\n"};
    for (const char *text : kTexts) {
        Image image = defaultImage();
        ProfileError error;
        EXPECT_FALSE(parse(text, &image, &error)) << text;
        EXPECT_NE(std::string(error.text).find("the first line must be \"kq57-profile 1\""),
                  std::string::npos)
            << error.text;
    }
}

// What comes before and around the header: a byte-order mark is skipped, a NUL byte
// anywhere marks a binary file.
struct FileTextCase {
    // A std::string and not a char pointer, because some cases hold NUL bytes and their length has
    // to be kept.
    std::string text;
    bool ok;
    // 0 where the error concerns the file as a whole, such as an empty or binary one; 1 where the
    // header line itself is wrong.
    int line;
    const char *message; // a part of the error text
};

const FileTextCase kFileTexts[] = {
    {"\xEF\xBB\xBFkq57-profile 1\nDipol = Inverted\n", true, 0, ""},
    {"\xEF\xBB\xBFkq57-profile 1\r\n", true, 0, ""},
    {"\xEF\xBB\xBF", false, 0, "empty; the first line must be \"kq57-profile 1\""},
    {"\xEF\xBB\xBF\xEF\xBB\xBFkq57-profile 1\n", false, 1, "the first line must be"},
    {"\xEF\xBBkq57-profile 1\n", false, 1, "the first line must be"},
    {std::string("kq57-profile 1\nDipol = Normal\0\n", 31), false, 0,
     "a binary file, not a profile (a NUL byte at offset 29); a profile is a text file whose "
     "first line is \"kq57-profile 1\""},
    {std::string("\x5A\x00\x3C", 3), false, 0,
     "a binary file, not a profile (a NUL byte at offset 1)"},
};

TEST(ProfileReader, SkipsAByteOrderMarkAndNamesBinaryFiles) {
    for (const FileTextCase &c : kFileTexts) {
        Image image = defaultImage();
        ProfileError error;
        EXPECT_EQ(parse(c.text, &image, &error), c.ok) << c.text << ": " << error.text;
        if (c.ok) {
            // Shows that the line after a marked header is still read: byte 68 is 80 if the text
            // says Inverted, otherwise the default 00.
            EXPECT_EQ(image[68], c.text.find("Inverted") != std::string::npos ? 0x80 : 0x00);
            // An accepted text has no message or line to compare.
            continue;
        }
        EXPECT_NE(std::string(error.text).find(c.message), std::string::npos)
            << c.text << "\n  said: " << error.text << "\n  expected a part: " << c.message;
        EXPECT_EQ(error.line, c.line) << c.text;
    }
}

// Pins the writer's text character by character, so any change to a label, a comment, the order or
// the spacing has to be made here as well.
TEST(ProfileWriter, DefaultImageTextIsFixed) {
    // The field lines can be checked against the image lines below them. Bytes 32 to 35 are 01 23
    // 45 67 and give Address1 = 1234567; byte 40 is 81 and gives Address3 = Disable; byte 69 is 30
    // and gives 1200 bps; byte 83 is 05 and gives contrast 5. Eight lines of 16 bytes cover all
    // 128 bytes. The double blanks in the LCD Row Mapping label belong to the text as written,
    // although the reader does not insist on them.
    const std::string expected = "kq57-profile 1\n"
                                 "# A KQ57 pager profile. A field line overrides the image lines "
                                 "below it, so a\n"
                                 "# field may be edited and the image left alone. Lines starting "
                                 "with # are comments.\n"
                                 "Title Line = \"    HELLO     \"\n"
                                 "Welcome Line = \"WELCOME TO USE\"\n"
                                 "Password = 0000\n"
                                 "Address1 = 1234567\n"
                                 "Address2 = 1234568\n"
                                 "Address3 = Disable\n"
                                 "Address4 = Disable\n"
                                 "Dipol = Normal\n"
                                 "Baud Rate = 1200 bps\n"
                                 "Key Tone = Enable\n"
                                 "LCD Contrast Level = 5\n"
                                 "LCD Column Mapping = Turned\n"
                                 "LCD  Row   Mapping = Turned\n"
                                 "# Not here: Address1 Type, Address2 Type, Address3 Type, "
                                 "Address4 Type: the pager neither keeps nor sends them, so no "
                                 "read or write carries them\n"
                                 "Manual Program = Enable\n"
                                 "AIR Program = Enable\n"
                                 "AIR Password = \"90417526\"\n"
                                 "# The whole image, 16 bytes a line, numbered by its first byte.\n"
                                 "Image 000 = 5A AA 3C C3 20 20 20 20 48 45 4C 4C 4F 20 20 20\n"
                                 "Image 016 = 20 20 57 45 4C 43 4F 4D 45 20 54 4F 20 55 53 45\n"
                                 "Image 032 = 01 23 45 67 01 23 45 68 81 23 45 69 81 11 11 11\n"
                                 "Image 048 = 00 00 88 88 88 88 88 88 00 00 AB CD 92 83 75 68\n"
                                 "Image 064 = 5C 00 B5 00 00 30 00 00 00 00 00 00 02 08 03 00\n"
                                 "Image 080 = F0 06 1E 05 26 13 87 0A 02 01 4B 51 35 37 32 34\n"
                                 "Image 096 = 4F 4B 00 00 39 30 34 31 37 35 32 36 FF 03 00 00\n"
                                 "Image 112 = 5A C3 00 00 00 00 00 00 00 00 00 00 00 00 00 00\n";
    EXPECT_EQ(profileOf(defaultImage()), expected);
}

// Writes the image as text, reads that text into an empty image and expects every byte back. A
// failed ASSERT leaves only this helper, so a caller that loops goes on with its next image.
void expectRoundTrip(const Image &image, const char *what) {
    std::string text = profileOf(image);
    // Starts from zeros, so the bytes compared below come from the text and not from the image it
    // was made from.
    Image back(kImageSize, 0);
    ProfileError error;
    ASSERT_TRUE(parse(text, &back, &error))
        << what << ": line " << error.line << ": " << error.text << "\n"
        << text;
    EXPECT_EQ(back, image) << what << "\n" << text;
}

TEST(ProfileRoundTrip, DefaultImage) {
    expectRoundTrip(defaultImage(), "default image");
}

TEST(ProfileRoundTrip, SimulatedPagersMemory) {
    PagerModel pager;
    pagerInit(&pager);
    Image image(kImageSize);
    // The model keeps its memory as 64 words of 16 bits. The image holds each word with its high
    // byte first, so word 2 fills bytes 4 and 5, the first two characters of the title.
    for (int w = 0; w < 64; w++) {
        image[2 * w] = static_cast<uint8_t>(pager.memory[w] >> 8);
        image[2 * w + 1] = static_cast<uint8_t>(pager.memory[w] & 0xFF);
    }
    expectRoundTrip(image, "simulated pager");
    // The title belongs to the simulated pager, which shows that its memory was converted and not
    // the default image used by mistake.
    EXPECT_NE(profileOf(image).find("Title Line = \"  SIM PAGER   \"\n"), std::string::npos);
}

// Bytes the editor could never have put there: the field goes into a comment, the image
// lines carry it, and the round trip still gives every byte back.
TEST(ProfileRoundTrip, ValuesTheFormCannotTake) {
    // Each byte changed below leaves a field with something its line cannot fully express. The
    // text must still be one the reader accepts, as expectRoundTrip checks at the end.
    Image image = defaultImage();
    image[5] = 0x07;  // a control code in the title
    image[32] = 0x0A; // address 1 shows as A234567
    image[56] = 0xAB; // hex digits in the password
    image[83] = 0x25; // contrast 5 with a high nibble
    // Turns byte 81 from 06 into 07. No field shows this bit, so only the image line can bring it
    // back.
    image[81] |= 0x01;
    std::string text = profileOf(image);
    // Byte 5 is the second character of the title, so the mark for code 7 (U+2022) stands after
    // one blank. The line starts with # because the reader would refuse that character if the line
    // were a live field.
    EXPECT_NE(text.find("# Title Line = \" \xE2\x80\xA2  HELLO     \"   (not a value the form "
                        "takes; the image lines hold it)\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("# Address1 = A234567   (not a value"), std::string::npos) << text;
    EXPECT_NE(text.find("# Password = AB00   (not a value"), std::string::npos) << text;
    // This line stays a live field although byte 83 is 25, since its low half is a valid contrast.
    // Reading it back over the image line must therefore keep the high nibble, or the round trip
    // would give 05.
    EXPECT_NE(text.find("\nLCD Contrast Level = 5\n"), std::string::npos) << text;
    expectRoundTrip(image, "unusual bytes");
}

// Puts each code at the first place of the title and the last place of the AIR password, right
// beside the quotes. That is where a blank could be lost or a quote character be taken for the
// closing one.
TEST(ProfileRoundTrip, EveryByteValueInTheTexts) {
    for (int code = 0; code < 256; code++) {
        Image image = defaultImage();
        image[4] = static_cast<uint8_t>(code);
        image[107] = static_cast<uint8_t>(code);
        expectRoundTrip(image, ("code " + std::to_string(code)).c_str());
    }
}

TEST(ProfileReader, FieldsOverrideTheImageLines) {
    std::string text = profileOf(defaultImage());
    size_t at = text.find("Address2 = 1234568");
    // The replace below needs a valid position; with npos it would throw.
    ASSERT_NE(at, std::string::npos);
    // 18 is the length of the old line without its line end, so only that line changes. Image 032
    // still carries 01 23 45 68 for the same bytes.
    text.replace(at, 18, "Address2 = 0000042");
    Image image(kImageSize, 0);
    ProfileError error;
    ASSERT_TRUE(parse(text, &image, &error)) << error.text;
    Image expected = defaultImage();
    // The field line wins although the image lines come after it: 0000042 is packed as 00 00 00 42
    // in bytes 36 to 39.
    expected[36] = 0x00;
    expected[37] = 0x00;
    expected[38] = 0x00;
    expected[39] = 0x42;
    EXPECT_EQ(image, expected);
}

// Settings work on the image in place and add up over several calls, while a refused one changes
// nothing.
TEST(ProfileSetting, ChangesOneFieldOrNothing) {
    Image image = defaultImage();
    ProfileError error;
    EXPECT_EQ(applyProfileSetting("Address1=0000007", image.data(), &error), kProfileOk)
        << error.text;
    // 0000007 is packed as 00 00 00 07, so the last digit lands in byte 35.
    EXPECT_EQ(image[35], 0x07);
    EXPECT_EQ(applyProfileSetting("AIR Password=\"11112222\"", image.data(), &error), kProfileOk);
    EXPECT_EQ(image[100], '1');
    // Taken after the two accepted settings, so the final comparison also shows that the refusals
    // did not undo them.
    Image before = image;
    // An empty value is refused like a bad number; it does not clear the address or disable it.
    EXPECT_EQ(applyProfileSetting("Address1=", image.data(), &error), kProfileBadText);
    EXPECT_NE(std::string(error.text).find("is not 1 to 7 digits"), std::string::npos)
        << error.text;
    EXPECT_EQ(applyProfileSetting("Address1", image.data(), &error), kProfileBadText);
    // Image lines belong to profiles only and are not accepted as a setting.
    EXPECT_EQ(applyProfileSetting("Image 000=00", image.data(), &error), kProfileBadText);
    EXPECT_EQ(image, before);
}

// A --set value: texts need no quotes; quotes keep outer blanks.
const LineCase kCommandLineSettings[] = {
    {"Title Line=NEW TITLE", {{4, 'N'}, {7, ' '}, {12, 'E'}, {13, ' '}, {17, ' '}}},
    {"Title Line = NEW ", {{4, 'N'}, {7, ' '}}}, // blanks around the value go
    {"Title Line=\"  NEW\"", {{4, ' '}, {5, ' '}, {6, 'N'}, {9, ' '}}},
    {"Title Line=say \"hi\"", {{4, 's'}, {8, '"'}, {11, '"'}}},
    {"Title Line=\"A", {{4, '"'}, {5, 'A'}, {6, ' '}}}, // one quote is a character
    {"Welcome Line=\xC3\x87"
     "a va",
     {{18, 0x80}, {19, 'a'}, {22, 'a'}}},
    {"AIR Password=12345678", {{100, '1'}, {107, '8'}}},
    {"Dipol=Inverted", {{68, 0x80}}},
};

// Unlike the profile reader, a setting takes a text without quotes, and a pair of outer quotes is
// dropped if present. NEW TITLE fills bytes 4 to 12, and blanks fill the field up to byte 17.
TEST(ProfileSetting, TextsNeedNoQuotes) {
    for (const LineCase &c : kCommandLineSettings) {
        Image image = defaultImage();
        ProfileError error;
        ASSERT_EQ(applyProfileSetting(c.line, image.data(), &error), kProfileOk)
            << c.line << ": " << error.text;
        // Only the bytes named in the case are compared here, not the rest of the image.
        for (auto [offset, value] : c.bytes)
            EXPECT_EQ(image[offset], value) << c.line << " byte " << offset;
    }
    // Both long titles have 15 characters, one more than the field holds; the quotes do not count.
    // The 0 for the line is a filler that the loop below does not look at.
    const BadCase kBad[] = {
        {"Title Line=0123456789ABCDE", 0, "Title Line: more than 14 characters"},
        {"Title Line=\"0123456789ABCDE\"", 0, "more than 14 characters"},
        {"AIR Password=\x01", 0, "U+0001 is not a character of the pager"},
    };
    for (const BadCase &c : kBad) {
        Image image = defaultImage();
        ProfileError error;
        EXPECT_EQ(applyProfileSetting(c.text, image.data(), &error), kProfileBadText) << c.text;
        EXPECT_NE(std::string(error.text).find(c.message), std::string::npos)
            << c.text << "\n  said: " << error.text;
        // A text that is too long must be refused outright, not cut to the 14 characters that
        // would fit.
        EXPECT_EQ(image, defaultImage()) << c.text;
    }
}

// Fields are reported first, as values, and then bytes that differ in a way no field shows, in
// hex. The mask limits which bits are compared, and a null mask compares them all.
TEST(ProfileDifferences, NamesFieldsThenOtherBytesUnderTheMask) {
    Image a = defaultImage();
    Image b = a;
    // Address1 is then 01 99 45 67, which reads as 1994567.
    b[33] = 0x99;         // Address1
    b[107] = '!';         // AIR Password
    b[81] ^= 0x01;        // byte 81 bit 0: no field shows it
    b[110] = 0x12;        // no field
    b[48] = b[49] = 0x88; // Address1 Type, outside the WireMask
    std::vector<std::string> lines;
    // The lambda captures nothing and gets the vector through the context pointer. It stores each
    // line as a std::string, so the list keeps its own copy of the text.
    auto collect = [](const char *line, void *context) {
        static_cast<std::vector<std::string> *>(context)->push_back(line);
    };
    // The return value is the number of lines handed to the callback. Bytes 48 and 49 both differ
    // but make one line, because they belong to one field.
    EXPECT_EQ(profileDifferences(a.data(), b.data(), nullptr, collect, &lines), 5);
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "Address1: 1234567 -> 1994567", "Address1 Type: Person -> Public",
                         "AIR Password: \"90417526\" -> \"9041752!\"", "image byte 81: 06 -> 07",
                         "image byte 110: 00 -> 12"}));
    // The callback only appends, so the first run's lines have to go before the second.
    lines.clear();
    // With WireMask the type of address 1 and bit 0 of byte 81 drop out, while byte 110 stays
    // although no field owns it.
    EXPECT_EQ(profileDifferences(a.data(), b.data(), WireMask, collect, &lines), 3);
    EXPECT_EQ(lines, (std::vector<std::string>{"Address1: 1234567 -> 1994567",
                                               "AIR Password: \"90417526\" -> \"9041752!\"",
                                               "image byte 110: 00 -> 12"}));
}

// When a field shows the same value on both sides, its raw bytes are added in brackets, because
// "Disable" against "Disable" alone would not tell what differs.
TEST(ProfileDifferences, NamesTheSidesAndTheFieldOfBytesItDoesNotShow) {
    Image a = defaultImage();
    Image b = a;
    b[33] = 0x99;  // Address1
    b[40] = 0x7E;  // Address3 stays disabled, its digits change
    b[41] = 0xDC;  //
    b[83] = 0x25;  // LCD Contrast Level 5 with a high nibble no value shows
    b[81] ^= 0x01; // held by two fields, shown by neither
    b[110] = 0x12; // no field
    std::vector<std::string> lines;
    auto collect = [](const char *line, void *context) {
        static_cast<std::vector<std::string> *>(context)->push_back(line);
    };
    // This form names the two sides in each line. Its count is again the number of lines, and
    // Address3 counts once for its two changed bytes.
    EXPECT_EQ(
        profileDifferencesBetween(a.data(), "profile", b.data(), "pager", nullptr, collect, &lines),
        5);
    EXPECT_EQ(lines,
              (std::vector<std::string>{
                  "Address1: profile 1234567, pager 1994567",
                  "Address3: profile Disable (81 23 45 69), pager Disable (7E DC 45 69)",
                  "LCD Contrast Level: profile 5 (05), pager 5 (25)",
                  "image byte 81: profile 06, pager 07", "image byte 110: profile 00, pager 12"}));
    lines.clear();
    // The form without names reports the same five differences in the same order, with an arrow
    // between the values, so two lines are enough to check the wording.
    EXPECT_EQ(profileDifferences(a.data(), b.data(), nullptr, collect, &lines), 5);
    EXPECT_EQ(lines[1], "Address3: Disable (81 23 45 69) -> Disable (7E DC 45 69)");
    EXPECT_EQ(lines[3], "image byte 81: 06 -> 07");
}

} // namespace
