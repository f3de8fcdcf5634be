// Pager profiles: one pager configuration as a text file a person can read, edit and keep
// under version control. The form's fields as it shows them, then the whole image in hex;
// fields override the hex. Values are checked by the editor's own rules.
#pragma once
#include <cstdint>

constexpr const char kProfileHeader[] = "kq57-profile 1";
constexpr int kProfileMaxText = 8192; // a written profile is about 1.5 KB
constexpr int kProfileMaxLine = 256;  // longest line the reader takes
constexpr int kProfileErrorSize = 768;
// Why a field that never reaches the pager has no line in a profile written, and why a tool
// does not send or compare one that a profile gives.
constexpr const char kNotSentReason[] = "the pager neither keeps nor sends them, so no read or "
                                        "write carries them";

// The labels of the fields given (kFieldCount entries) that never reach the pager, as
// "Address1 Type, Address2 Type" into out (size bytes, NUL-terminated; those that do not fit
// are left out). Returns the length; 0 when there are none.
int notCarriedLabels(const bool *given, char *out, int size);

// What the profile functions that can fail return.
enum ProfileResult : int {
    kProfileOk = 0,
    kProfileBadText = -1,    // not a profile, or a value the form does not take
    kProfileTooLong = -2,    // the profile text does not fit the room given
    kProfileUnreadable = -3, // the file cannot be read (or is larger than a profile can be)
    kProfileUnwritable = -4, // the file cannot be written
};

struct ProfileError {
    int line; // 1-based line of the profile, 0 when the fault is not on one line
    char text[kProfileErrorSize];
};

// The profile text of image: header, fields, image. Returns its length (no NUL is counted;
// one is written), or kProfileTooLong when capacity is too small. The fields that never reach
// the pager (fieldReachesPager) have no line of their own, only a comment that says why; the
// image lines still hold their bytes.
int formatProfile(const uint8_t *image, char *out, int capacity);

// The UTF-8 byte-order mark some editors put first. Where a profile's text starts: after that
// mark (its length), else at 0. Every reader of profiles skips it by this.
constexpr const char kByteOrderMark[] = "\xEF\xBB\xBF";
int profileTextStart(const char *text, int length);

// Reads a whole profile (length bytes, not NUL-terminated) into image. On any fault fills
// error, leaves image untouched and returns kProfileBadText. Without image lines the fields
// apply to the built-in default image. given (kFieldCount entries, or nullptr): which fields
// have a line of their own.
ProfileResult parseProfile(const char *text, int length, uint8_t *image, ProfileError *error,
                           bool *given = nullptr);

// The field a "Label=value" setting names; -1 when it names none.
int profileSettingField(const char *setting);

// One "Label=value" setting, as given on a command line, applied to image: the value as a
// profile line holds it, except that a text needs no quotes (they keep outer blanks).
// kProfileBadText (error filled, image untouched) when it is not one the form takes.
ProfileResult applyProfileSetting(const char *setting, uint8_t *image, ProfileError *error);

// Reports the fields whose values differ between a and b and then the other bytes that
// differ, both under mask (nullptr: every bit), one line of text each ("Address1: 1234567 ->
// 7654321"). A field whose value shows the same although a byte only it holds differs (the
// digits of a disabled address) is listed with its bytes: "Address3: Disable (81 23 45 69)
// -> Disable (7E DC 45 69)". Returns the number of lines reported.
int profileDifferences(const uint8_t *a, const uint8_t *b, const uint8_t *mask,
                       void (*report)(const char *line, void *context), void *context);

// The same with the sides named: "Address1: profile 1234567, pager 7654321".
int profileDifferencesBetween(const uint8_t *a, const char *aName, const uint8_t *b,
                              const char *bName, const uint8_t *mask,
                              void (*report)(const char *line, void *context), void *context);
