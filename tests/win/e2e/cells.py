"""A tmux capture-pane -e -N screen (standard input) as one line per cell:
"column row glyph foreground background flags", 1-based like the e2e harness.

Colours are 0..15, or -1 for the terminal's own. A terminal shows a PC attribute byte in
several ways (bright as 90..97, as 38;5;8..15, or as bold on 30..37); a cell's colours are
given as the attribute means them, so two renderings of one attribute byte compare equal:
bold on a colour 0..7 is that colour's bright form, and bold is no flag of its own then.
flags: r (reverse), u (underline), i (italics), b (blink), B (bold on the terminal's own
colour), "-" for none. Rows and columns
that the capture leaves out (trailing blanks) are blanks with the terminal's colours."""

import re
import sys

COLUMNS, ROWS = 80, 25
SGR = re.compile(r"\x1b\[([0-9;:]*)m")
OTHER_ESCAPE = re.compile(r"\x1b(\[[0-9;?]*[A-Za-z]|\][^\x07]*\x07|[()][0-9A-Za-z])")


def apply(state, params):
    fg, bg, bold, flags = state
    values = [int(p) if p else 0 for p in re.split("[;:]", params)] if params else [0]
    i = 0
    while i < len(values):
        v = values[i]
        if v == 0:
            fg, bg, bold, flags = -1, -1, False, set()
        elif v == 1:
            bold = True
        elif v == 22:
            bold = False
        elif v in (3, 4, 5, 7):
            flags.add({3: "i", 4: "u", 5: "b", 7: "r"}[v])
        elif v in (23, 24, 25, 27):
            flags.discard({23: "i", 24: "u", 25: "b", 27: "r"}[v])
        elif 30 <= v <= 37:
            fg = v - 30
        elif 40 <= v <= 47:
            bg = v - 40
        elif 90 <= v <= 97:
            fg = v - 90 + 8
        elif 100 <= v <= 107:
            bg = v - 100 + 8
        elif v == 39:
            fg = -1
        elif v == 49:
            bg = -1
        elif v in (38, 48) and i + 2 < len(values) and values[i + 1] == 5:
            if v == 38:
                fg = values[i + 2]
            else:
                bg = values[i + 2]
            i += 2
        i += 1
    return fg, bg, bold, set(flags)


def cells(text):
    state = (-1, -1, False, set())
    rows = text.split("\n")[:ROWS]
    for row in range(ROWS):
        line = rows[row] if row < len(rows) else ""
        column = 0
        pos = 0
        while pos < len(line) and column < COLUMNS:
            m = SGR.match(line, pos)
            if m:
                state = apply(state, m.group(1))
                pos = m.end()
                continue
            m = OTHER_ESCAPE.match(line, pos)
            if m:
                pos = m.end()
                continue
            yield column, row, line[pos], state
            column += 1
            pos += 1
        blank = (-1, -1, False, set())
        for rest in range(column, COLUMNS):
            yield rest, row, " ", blank


def main():
    for column, row, glyph, (fg, bg, bold, flags) in cells(sys.stdin.read()):
        if bold and 0 <= fg <= 7:
            fg += 8
        elif bold and fg < 0:
            flags = flags | {"B"}  # bold on the terminal's own colour: no PC colour says it
        shown = "".join(sorted(flags)) or "-"
        glyph = "SP" if glyph == " " else glyph
        print(column + 1, row + 1, glyph, fg, bg, shown)


main()
