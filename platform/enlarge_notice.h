// The notice that stands in for the form while the terminal or console window is smaller
// than the form: its lines and where they go, the same for every console backend.
#pragma once

constexpr int kNoticeLines = 2;
constexpr int kNoticeTextSize = 40;

struct NoticeLine {
    int row, column; // 0-based, in the window
    char text[kNoticeTextSize];
};

// The notice for a window of columns x rows: its lines into lines, the number of them. The
// request (centred, the short form where the long one does not fit, cut at the window's
// width) and, below it where it fits, the window's size now.
int enlargeNoticeLines(int columns, int rows, NoticeLine lines[kNoticeLines]);
