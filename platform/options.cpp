// The refusals of getopt_long, worded as the GNU C library words them, made from the option
// that getopt_long has just refused: a long one by looking it up in the table as getopt_long
// does (exact name, else a unique beginning), a short one by optopt.
#include "platform/options.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {

struct Refusal {
    char *text;
    size_t used;
};

void add(Refusal *r, const char *format, ...) __attribute__((format(printf, 2, 3)));
void add(Refusal *r, const char *format, ...) {
    if (r->used >= kOptionRefusalSize - 1) return; // cut off
    va_list args;
    va_start(args, format);
    int n = vsnprintf(r->text + r->used, kOptionRefusalSize - r->used, format, args);
    va_end(args);
    if (n > 0) r->used += static_cast<size_t>(n);
}

// Two options that read the same way: one of them may be abbreviated without ambiguity.
bool sameMeaning(const option &a, const option &b) {
    return a.has_arg == b.has_arg && a.flag == b.flag && a.val == b.val;
}

// text: the argument after its "--".
void refuseLong(Refusal *r, const char *text, const option *options) {
    const char *equals = strchr(text, '=');
    size_t length = equals ? static_cast<size_t>(equals - text) : strlen(text);
    const option *found = nullptr;
    for (const option *o = options; o->name && !found; o++)
        if (strlen(o->name) == length && strncmp(o->name, text, length) == 0) found = o;
    bool exact = found != nullptr;
    bool ambiguous = false;
    for (const option *o = options; o->name && !exact; o++) {
        if (strncmp(o->name, text, length) != 0) continue;
        if (!found)
            found = o;
        else if (!sameMeaning(*found, *o))
            ambiguous = true;
    }
    if (ambiguous) {
        add(r, "option '--%s' is ambiguous; possibilities:", text);
        for (const option *o = options; o->name; o++)
            if (strncmp(o->name, text, length) == 0 && (o == found || !sameMeaning(*found, *o)))
                add(r, " '--%s'", o->name);
    } else if (!found) {
        add(r, "unrecognized option '--%s'", text);
    } else if (equals && found->has_arg == no_argument) {
        add(r, "option '--%s' doesn't allow an argument", found->name);
    } else if (!equals && found->has_arg == required_argument) {
        add(r, "option '--%s' requires an argument", found->name);
    } else { // refused where the GNU C library takes it
        add(r, "unrecognized option '--%s'", text);
    }
}

void refuseShort(Refusal *r, int c, const char *shortOptions) {
    while (*shortOptions == '-' || *shortOptions == '+') shortOptions++; // the scan's order
    const char *at = c != ':' && c != '\0' ? strchr(shortOptions, c) : nullptr;
    if (at && at[1] == ':')
        add(r, "option requires an argument -- '%c'", c);
    else
        add(r, "invalid option -- '%c'", c);
}

} // namespace

int nextOptionQuiet(const char *program, int argc, char **argv, const char *shortOptions,
                    const option *longOptions, char refusal[kOptionRefusalSize]) {
    opterr = 0;
    int before = optind;
    int c = getopt_long(argc, argv, shortOptions, longOptions, nullptr);
    if (c != '?') return c;
    Refusal r = {refusal, 0};
    refusal[0] = '\0';
    add(&r, "%s: ", program);
    // Both kinds step past a long option, refused or not; a short one refused inside a group
    // leaves optind where it was, and past the group it shows the group, which has one '-'.
    const char *last = optind > before && optind > 0 ? argv[optind - 1] : nullptr;
    if (last && last[0] == '-' && last[1] == '-' && last[2] != '\0')
        refuseLong(&r, last + 2, longOptions);
    else
        refuseShort(&r, optopt, shortOptions);
    return c;
}

int nextOption(const char *program, int argc, char **argv, const char *shortOptions,
               const option *longOptions) {
    char refusal[kOptionRefusalSize];
    int c = nextOptionQuiet(program, argc, argv, shortOptions, longOptions, refusal);
    if (c == '?') fprintf(stderr, "%s\n", refusal);
    return c;
}
