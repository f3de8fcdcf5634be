// The notice both consoles show in place of a form that does not fit: the request centred,
// its short form where the long one does not fit, and the window's size below it.
#include <gtest/gtest.h>

#include <string>

#include "platform/enlarge_notice.h"

namespace {

struct NoticeCase {
    int columns, rows;
    int count;
    int requestRow, requestColumn;
    const char *request;
    int sizeRow, sizeColumn;
    const char *size;
};

const NoticeCase kCases[] = {
    {79, 25, 2, 12, 20, "Please enlarge the terminal to 80 x 25", 13, 33, "(now 79 x 25)"},
    {80, 24, 2, 12, 21, "Please enlarge the terminal to 80 x 25", 13, 33, "(now 80 x 24)"},
    {38, 10, 2, 5, 0, "Please enlarge the terminal to 80 x 25", 6, 12, "(now 38 x 10)"},
    {37, 10, 2, 5, 10, "Enlarge to 80x25", 6, 12, "(now 37 x 10)"},
    {12, 10, 1, 5, 0, "Enlarge to 8", 0, 0, nullptr},
    {40, 1, 1, 0, 1, "Please enlarge the terminal to 80 x 25", 0, 0, nullptr},
};

TEST(EnlargeNotice, LinesAndPlacesForEachWindowSize) {
    for (const NoticeCase &c : kCases) {
        SCOPED_TRACE(std::to_string(c.columns) + " x " + std::to_string(c.rows));
        NoticeLine lines[kNoticeLines];
        ASSERT_EQ(enlargeNoticeLines(c.columns, c.rows, lines), c.count);
        EXPECT_EQ(lines[0].row, c.requestRow);
        EXPECT_EQ(lines[0].column, c.requestColumn);
        EXPECT_EQ(std::string(lines[0].text), c.request);
        if (c.count == 2) {
            EXPECT_EQ(lines[1].row, c.sizeRow);
            EXPECT_EQ(lines[1].column, c.sizeColumn);
            EXPECT_EQ(std::string(lines[1].text), c.size);
        }
    }
}

} // namespace
