// Reading a command line with getopt_long, with the refusals of an unknown or incomplete
// option worded by the program itself: the same text on every system (the C libraries word
// them differently) and the program's own short name in front, however it was started.
#pragma once
#include <cstddef>
#include <getopt.h>

// Room for any refusal, the longest being an ambiguous abbreviation with its possibilities
// (a longer one is cut off).
constexpr size_t kOptionRefusalSize = 1024;

// What the functions below hand back for an argument that is no option, in its place, when
// shortOptions begins with '-'.
constexpr int kOptionArgument = 1;

// getopt_long with opterr = 0. On '?' (an unknown or incomplete option) refusal holds the
// line to show, without its newline, e.g. "kq57: invalid option -- 'x'"; else it is left.
int nextOptionQuiet(const char *program, int argc, char **argv, const char *shortOptions,
                    const option *longOptions, char refusal[kOptionRefusalSize]);

// The same, with the refusal printed on standard error.
int nextOption(const char *program, int argc, char **argv, const char *shortOptions,
               const option *longOptions);
