// kq57-prog's exit codes as its manual page and the README tell them: every code of the table
// with its meaning, and no other code.
#include "tests/support/doc_text.h"
#include "tools/prog_exit.h"

#include <gtest/gtest.h>

#include <map>

using namespace doctext;

namespace {

// The entries of the manual page's EXIT STATUS: .TP, .B CODE, then the text up to the next.
std::map<int, std::string> manualCodes(const std::string &page) {
    std::map<int, std::string> codes;
    std::istringstream in(page.substr(page.find(".SH EXIT STATUS")));
    std::string line;
    std::getline(in, line);
    int code = -1;
    bool codeNext = false;
    while (std::getline(in, line) && line.rfind(".SH", 0) != 0) {
        if (line == ".TP") {
            codeNext = true;
            continue;
        }
        if (codeNext) {
            code = std::stoi(line.substr(3));
            EXPECT_EQ(codes.count(code), 0u) << "the manual names " << code << " twice";
            codes[code] = "";
            codeNext = false;
            continue;
        }
        if (code >= 0) codes[code] += " " + roffText(line);
    }
    return codes;
}

// The rows of the README's table under "| Exit status | Meaning |", without backticks.
std::map<int, std::string> readmeCodes(const std::string &readme) {
    std::map<int, std::string> codes;
    size_t at = readme.find("## Programming from the command line");
    std::istringstream in(readme.substr(readme.find("| Exit status | Meaning |", at)));
    std::string line;
    std::getline(in, line);
    std::getline(in, line); // |---|---|
    while (std::getline(in, line) && line.rfind("| ", 0) == 0) {
        size_t bar = line.find(" | ");
        int code = std::stoi(line.substr(2, bar - 2));
        std::string meaning = line.substr(bar + 3, line.size() - bar - 5);
        meaning.erase(std::remove(meaning.begin(), meaning.end(), '`'), meaning.end());
        EXPECT_EQ(codes.count(code), 0u) << "the README names " << code << " twice";
        codes[code] = meaning;
    }
    return codes;
}

// Every row's code once in found, with a text that holds (or, exact, is) its meaning; no
// other code.
void expectTheTable(std::map<int, std::string> found, const char *where, bool exact) {
    for (int i = 0; i < kExitCodeCount; i++) {
        const ExitCodeRow &row = kExitCodes[i];
        ASSERT_EQ(found.count(row.value), 1u) << where << ": " << row.value << " " << row.name;
        const std::string &text = found[row.value];
        if (exact)
            EXPECT_EQ(text, row.meaning) << where << ": " << row.value << " " << row.name;
        else
            EXPECT_NE(lower(text).find(lower(row.meaning)), std::string::npos)
                << where << ": " << row.value << " " << row.name << ": \"" << row.meaning
                << "\" not in:" << text;
        found.erase(row.value);
    }
    for (const auto &[code, text] : found)
        ADD_FAILURE() << where << "'s " << code << " is no exit code:" << text;
}

TEST(ProgExitCodes, TheManualGivesEachCodeWithItsMeaningAndNoOther) {
    std::string page = fileText(std::string(KQ57_SOURCE_DIR) + "/man/kq57-prog.1.in");
    expectTheTable(manualCodes(page), "the manual", false);
}

TEST(ProgExitCodes, TheReadmeGivesEachCodeWithItsMeaningAndNoOther) {
    std::string readme = fileText(std::string(KQ57_SOURCE_DIR) + "/README.md");
    expectTheTable(readmeCodes(readme), "the README", true);
}

} // namespace
