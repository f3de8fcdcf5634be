// The enlarge notice of the console backends.
#include "platform/enlarge_notice.h"

#include <cstdio>
#include <cstring>

// Picks the wording by width, then places the request on the middle row and the size below it; a
// 60 x 20 window gets them at row 10, column 11 and row 11, column 23.
int enlargeNoticeLines(int columns, int rows, NoticeLine lines[kNoticeLines]) {
    const char *text = "Please enlarge the terminal to 80 x 25";
    if (static_cast<int>(strlen(text)) > columns) text = "Enlarge to 80x25";
    int length = static_cast<int>(strlen(text));
    int row = rows / 2;
    NoticeLine *request = &lines[0];
    request->row = row;
    request->column = length < columns ? (columns - length) / 2 : 0;
    // A negative precision would count as none and lift the cut, hence the 0.
    snprintf(request->text, sizeof request->text, "%.*s", columns > 0 ? columns : 0, text);
    int count = 1;
    char size[kNoticeTextSize];
    int n = snprintf(size, sizeof size, "(now %d x %d)", columns, rows);
    if (row + 1 < rows && n <= columns) {
        NoticeLine *now = &lines[count++];
        now->row = row + 1;
        now->column = (columns - n) / 2;
        snprintf(now->text, sizeof now->text, "%s", size);
    }
    return count;
}
