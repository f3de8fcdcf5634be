// kq57-prog's exit codes as a table, and the usage text's exit status made from it.
#include "tools/prog_exit.h"

#include <cstring>

// Turns the code list of prog_exit.h into table rows and prints them as the usage text's exit
// status, whole or cut to one command's codes. Both printers walk the table, so the lines keep its
// order whatever the order of a command's own list, and both leave the wrapping to printRow.
#define KQ57_PROG_EXIT_ROW(value, name, meaning, checkMeaning)                                     \
    {value, #name, meaning, checkMeaning},
const ExitCodeRow kExitCodes[] = {KQ57_PROG_EXIT_CODES(KQ57_PROG_EXIT_ROW)};
#undef KQ57_PROG_EXIT_ROW
const int kExitCodeCount = sizeof kExitCodes / sizeof kExitCodes[0];

namespace {

constexpr int kWidth = 88; // as the usage text's other lines
constexpr int kIndent = 6; // "  64  "

void printRow(FILE *out, int value, const char *text) {
    fprintf(out, "  %-3d ", value);
    int column = kIndent;
    while (*text) {
        int word = static_cast<int>(strcspn(text, " "));
        // The 1 is the blank before the word: from column 80 a word of 7 ends at 88 and stays, one
        // of 8 wraps. A line's first word is never wrapped, however long.
        if (column > kIndent && column + 1 + word > kWidth) {
            fprintf(out, "\n%*s", kIndent, "");
            column = kIndent;
        } else if (column > kIndent) {
            fputc(' ', out);
            column++;
        }
        fwrite(text, 1, static_cast<size_t>(word), out);
        column += word;
        text += word;
        while (*text == ' ') text++;
    }
    fputc('\n', out);
}

} // namespace

void printExitStatus(FILE *out) {
    fputs("Exit status:\n", out);
    for (const ExitCodeRow &row : kExitCodes) printRow(out, row.value, row.meaning);
}

void printExitStatusOf(FILE *out, const int *codes, bool checkMeanings) {
    fputs("Exit status:\n", out);
    for (const ExitCodeRow &row : kExitCodes) {
        // 0 counts as listed from the start, since in codes it can only be the end mark.
        bool listed = row.value == ExitOk;
        for (const int *c = codes; *c != ExitOk; c++) listed |= *c == row.value;
        bool forCheck = checkMeanings && row.checkMeaning != nullptr;
        if (listed) printRow(out, row.value, forCheck ? row.checkMeaning : row.meaning);
    }
}
