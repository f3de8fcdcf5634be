// The hand-written texts held to the tables they repeat: the field count, the default line
// settings and the line models in README and the manual pages, the default line settings in
// kq57-prog's usage, and the line models as tests/CMakeLists.txt reads them for the
// line_transfer runs.
#include "image/field_table.h"
#include "link/serial_settings.h"
#include "peer/sim_line.h"
#include "tests/support/doc_text.h"
#include "tests/unit/test_globals.h"
#include "tools/prog_run.h"

#include <gtest/gtest.h>

#include <regex>
#include <set>

using namespace doctext;

namespace {

const char *const kDocuments[] = {"README.md", "man/kq57.1.in", "man/kq57-state.1.in",
                                  "man/kq57-prog.1.in", "man/kq57-sim.1.in"};

// A document's text with its lines joined by blanks, so that a phrase broken over two lines
// reads as one; roff lines as read.
std::string joinedText(const std::string &path) {
    std::istringstream in(sourceFile(path));
    std::string text;
    bool roff = path.rfind("man/", 0) == 0;
    for (std::string line; std::getline(in, line);) text += (roff ? roffText(line) : line) + " ";
    return text;
}

// The English words for 1 .. 99.
int numberWord(const std::string &word) {
    static const char *const kOnes[] = {"",        "one",     "two",       "three",    "four",
                                        "five",    "six",     "seven",     "eight",    "nine",
                                        "ten",     "eleven",  "twelve",    "thirteen", "fourteen",
                                        "fifteen", "sixteen", "seventeen", "eighteen", "nineteen"};
    static const char *const kTens[] = {"",      "",      "twenty",  "thirty", "forty",
                                        "fifty", "sixty", "seventy", "eighty", "ninety"};
    for (int n = 1; n < 100; n++) {
        std::string name = n < 20 ? kOnes[n] : kTens[n / 10];
        if (n >= 20 && n % 10 != 0) name += std::string("-") + kOnes[n % 10];
        if (lower(word) == name) return n;
    }
    return 0;
}

// "twenty fields", "20 fields": every count of fields a document gives is the table's.
TEST(DocsTables, EveryFieldCountIsTheTables) {
    int counts = 0;
    std::regex phrase(R"(([A-Za-z0-9-]+) fields)");
    for (const char *path : kDocuments) {
        std::string text = joinedText(path);
        for (std::sregex_iterator m(text.begin(), text.end(), phrase), end; m != end; ++m) {
            std::string word = (*m)[1];
            int n = std::isdigit(static_cast<unsigned char>(word[0])) ? std::stoi(word)
                                                                      : numberWord(word);
            if (n == 0) continue; // "the fields", "password fields"
            EXPECT_EQ(n, kFieldCount) << path << ": \"" << m->str() << "\"";
            counts++;
        }
    }
    EXPECT_GT(counts, 0) << "no document gives the field count any more";
}

// Where the manual pages give the default line settings, they are kDefaultSerialSettings.
TEST(DocsTables, TheDefaultLineSettingsAreTheTables) {
    char words[128];
    describeSerialSettings(kDefaultSerialSettings, words, sizeof words);
    std::string settings = words;
    std::string line = settings.substr(settings.find(", ") + 2); // without the port
    std::string port = settings.substr(0, settings.find(", "));
    for (const char *path : {"man/kq57.1.in", "man/kq57-state.1.in", "man/kq57-prog.1.in"}) {
        std::string text = joinedText(path);
        EXPECT_NE(text.find(line), std::string::npos) << path << " lacks \"" << line << "\"";
        size_t at = text.find(line);
        if (at != std::string::npos) {
            std::string before = text.substr(at > 20 ? at - 20 : 0, at > 20 ? 20 : at);
            EXPECT_NE(before.find(port), std::string::npos)
                << path << ": the default port does not come before \"" << line << "\"";
        }
    }
}

// kq57-prog's usage text, which is written out by hand, says the defaults of the table.
TEST(DocsTables, ProgHelpGivesTheDefaultLineSettings) {
    resetGlobals();
    char words[128];
    describeSerialSettings(kDefaultSerialSettings, words, sizeof words);
    std::string settings = words;
    std::string line = settings.substr(settings.find(", ") + 2);
    char name[] = "kq57-prog", help[] = "--help";
    char *argv[] = {name, help, nullptr};
    testing::internal::CaptureStdout();
    progMain(2, argv);
    fflush(stdout);
    std::string out = testing::internal::GetCapturedStdout();
    std::string joined = out;
    replaceAll(&joined, "\n", " ");
    EXPECT_NE(joined.find(line), std::string::npos) << "kq57-prog --help lacks \"" << line << "\"";
}

std::set<std::string> modelNames() {
    std::set<std::string> names;
    char name[32];
    for (int m = 0; simLineModelName(m, name, sizeof name); m++) names.insert(name);
    return names;
}

// The README's table of --line models: one row per model, no other.
TEST(DocsTables, TheReadmeListsEveryLineModel) {
    auto rows = markdownRows(sourceFile("README.md"), "| `--line` | bytes reach kq57 | as on |");
    std::set<std::string> listed;
    for (const auto &cells : rows) {
        ASSERT_GE(cells[0].size(), 2u);
        listed.insert(cells[0].substr(1, cells[0].find('`', 1) - 1));
    }
    EXPECT_EQ(listed, modelNames());
}

// kq57-sim(1): each model a tag under --line.
TEST(DocsTables, TheSimulatorsManualListsEveryLineModel) {
    std::vector<std::string> options = roffSection(sourceFile("man/kq57-sim.1.in"), "OPTIONS");
    std::set<std::string> tags;
    for (size_t i = 0; i + 1 < options.size(); i++)
        if (options[i].empty()) tags.insert(options[i + 1]);
    for (const std::string &name : modelNames()) EXPECT_EQ(tags.count(name), 1u) << name;
}

// tests/CMakeLists.txt finds the models on the first line of each row of kModels: as many
// such lines as there are models.
TEST(DocsTables, TheLineTransferRunsFindEveryModel) {
    std::istringstream in(sourceFile("peer/sim_line.cpp"));
    std::regex row(R"(^ *\{\.name = "[a-z]+", \.millis = (true|false),.*)");
    size_t found = 0;
    for (std::string line; std::getline(in, line);) found += std::regex_match(line, row);
    EXPECT_EQ(found, modelNames().size());
}

} // namespace
