// The refusals of unknown and incomplete options: each argument vector gives exactly this
// line, and where the C library is the GNU one, exactly the line it prints itself.
#include "platform/options.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#ifdef __GLIBC__
#include <unistd.h>
#endif

namespace {

// Runs a table of argument vectors through nextOptionQuiet and compares the first refusal with the
// expected text; with the GNU library the same vectors also go through getopt_long, whose output
// is caught from stderr and compared too. Each scan gets its own writable argv from fill, so words
// reordered by one scan cannot reach the next. The scan position lives in the global optind, which
// is therefore reset before each scan.
constexpr const char *kProgram = "kq57-t";

// The order shows in the texts: an ambiguous prefix lists its candidates in table order, so --p
// names '--port' before '--password'.
const option kLong[] = {
    {"port", required_argument, nullptr, 'p'}, {"password", required_argument, nullptr, 'w'},
    {"help", no_argument, nullptr, 'h'},       {"version", no_argument, nullptr, 'V'},
    {"verbose", no_argument, nullptr, 'V'}, // the same as --version: "--ver" is no ambiguity
    {"silent", no_argument, nullptr, 's'},     {nullptr, 0, nullptr, 0},
};

struct Case {
    const char *shortOptions;
    const char *args[4]; // after the program's name
    const char *refusal;
};

// A leading '-' in the short options hands plain words back in their place, so "read" does not end
// the scan; with plain "h" the scan passes over "word" and still reaches the x of "-xh".
const Case kCases[] = {
    {"h", {"-x"}, "kq57-t: invalid option -- 'x'"},
    {"-ho:", {"-o"}, "kq57-t: option requires an argument -- 'o'"},
    {"-ho:", {"read", "-ho"}, "kq57-t: option requires an argument -- 'o'"},
    {"-ho:", {"-p"}, "kq57-t: invalid option -- 'p'"},
    {"h", {"-:"}, "kq57-t: invalid option -- ':'"},
    {"h", {"-hx"}, "kq57-t: invalid option -- 'x'"},
    {"h", {"--help", "-xh"}, "kq57-t: invalid option -- 'x'"},
    {"h", {"--help", "word", "-xh"}, "kq57-t: invalid option -- 'x'"},
    {"h", {"--frobnicate"}, "kq57-t: unrecognized option '--frobnicate'"},
    {"h", {"--frobnicate=3"}, "kq57-t: unrecognized option '--frobnicate=3'"},
    {"h", {"word", "--bogus"}, "kq57-t: unrecognized option '--bogus'"},
    {"-ho:", {"read", "--bogus", "file"}, "kq57-t: unrecognized option '--bogus'"},
    {"+h", {"-h", "--bogus"}, "kq57-t: unrecognized option '--bogus'"},
    {"h", {"--port"}, "kq57-t: option '--port' requires an argument"},
    {"h", {"--pa"}, "kq57-t: option '--password' requires an argument"},
    {"-ho:", {"-o", "x", "--port"}, "kq57-t: option '--port' requires an argument"},
    {"h", {"--help=yes"}, "kq57-t: option '--help' doesn't allow an argument"},
    {"h", {"--he="}, "kq57-t: option '--help' doesn't allow an argument"},
    {"h", {"--ver=2"}, "kq57-t: option '--version' doesn't allow an argument"},
    {"h", {"--p"}, "kq57-t: option '--p' is ambiguous; possibilities: '--port' '--password'"},
    {"h", {"--p=1"}, "kq57-t: option '--p=1' is ambiguous; possibilities: '--port' '--password'"},
    {"h", {"--v", "-x"}, "kq57-t: invalid option -- 'x'"}, // --version and --verbose are one
    {"h",
     {"--=x"},
     "kq57-t: option '--=x' is ambiguous; possibilities: '--port' '--password' '--help' "
     "'--version' '--verbose' '--silent'"},
};

struct Vector {
    // Room for the program's name and four arguments of up to 31 characters; argv has one place
    // more for the closing null. It points into words, so a copied Vector would still refer to the
    // original's text.
    char words[5][32];
    char *argv[6];
    int argc;
};

void fill(Vector *v, const Case &c) {
    v->argc = 0;
    snprintf(v->words[0], sizeof v->words[0], "%s", kProgram);
    v->argv[v->argc++] = v->words[0];
    for (const char *a : c.args) {
        if (!a) break;
        snprintf(v->words[v->argc], sizeof v->words[0], "%s", a);
        v->argv[v->argc] = v->words[v->argc];
        v->argc++;
    }
    v->argv[v->argc] = nullptr;
}

// The first refusal of the scan, or "" when it takes everything.
void firstRefusal(const Case &c, char refusal[kOptionRefusalSize]) {
    Vector v;
    fill(&v, c);
    // In the GNU library 0, unlike 1, also drops a half-read word: after "-xh" is refused at x,
    // the h would otherwise still be pending for the next case.
    optind = 0;
    refusal[0] = '\0';
    int got;
    while ((got = nextOptionQuiet(kProgram, v.argc, v.argv, c.shortOptions, kLong, refusal)) != -1)
        if (got == '?') return;
    refusal[0] = '\0';
}

TEST(OptionRefusals, EachArgumentVectorGivesItsLine) {
    for (const Case &c : kCases) {
        char refusal[kOptionRefusalSize];
        firstRefusal(c, refusal);
        EXPECT_STREQ(refusal, c.refusal) << c.args[0];
    }
}

TEST(OptionRefusals, ACutOffRefusalStaysInItsRoom) {
    // The name alone comes to kOptionRefusalSize + 7 characters, so the refusal must be cut
    // whatever its wording adds.
    char name[kOptionRefusalSize + 8];
    memset(name, 'x', sizeof name - 1);
    name[0] = name[1] = '-';
    name[sizeof name - 1] = '\0';
    char *argv[] = {const_cast<char *>(kProgram), name, nullptr};
    char refusal[kOptionRefusalSize];
    optind = 0;
    EXPECT_EQ(nextOptionQuiet(kProgram, 2, argv, "h", kLong, refusal), '?');
    EXPECT_EQ(strlen(refusal), kOptionRefusalSize - 1);
}

#ifdef __GLIBC__
// What getopt_long prints itself with opterr = 1, up to its first refusal.
void libraryRefusal(const Case &c, char *text, size_t size) {
    Vector v;
    fill(&v, c);
    FILE *capture = tmpfile();
    ASSERT_NE(capture, nullptr);
    // Text still buffered must leave before the descriptor is switched, or it would land in the
    // capture; the flush after the loop likewise keeps the refusal from reaching the restored
    // stderr.
    fflush(stderr);
    int saved = dup(fileno(stderr));
    dup2(fileno(capture), fileno(stderr));
    optind = 0;
    opterr = 1;
    int got;
    while ((got = getopt_long(v.argc, v.argv, c.shortOptions, kLong, nullptr)) != -1 &&
           got != '?') {
    }
    fflush(stderr);
    dup2(saved, fileno(stderr));
    close(saved);
    // The duplicated descriptor shares its file offset with capture, and the refusal has moved it
    // to the end.
    rewind(capture);
    size_t n = fread(text, 1, size - 1, capture);
    fclose(capture);
    text[n] = '\0';
    // The library ends its line with a newline, which the expected texts leave out.
    if (n > 0 && text[n - 1] == '\n') text[n - 1] = '\0';
}

TEST(OptionRefusals, WordedAsTheGnuCLibraryWordsThem) {
    for (const Case &c : kCases) {
        char own[kOptionRefusalSize];
        char library[kOptionRefusalSize];
        firstRefusal(c, own);
        libraryRefusal(c, library, sizeof library);
        EXPECT_STREQ(own, library) << c.args[0];
    }
}
#endif

} // namespace
