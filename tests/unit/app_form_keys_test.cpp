// The form's key table: what every row keeps, the rows the help texts are made of, and the
// README and the manual page held to it.
#include "app/editor.h"
#include "app/form_keys.h"
#include "app_test_support.h"
#include "image/display.h"
#include "tests/support/doc_text.h"

#include <set>
#include <sstream>

using namespace apptest;
using namespace doctext;

namespace {

void pushKey(const FormKey &key) {
    if (key.code == kKeyExtended)
        pushExtended(key.scan);
    else
        simPushKey(key.code);
}

// The keys' names of each run of rows with the same help, as --help and the README group them.
std::vector<std::pair<std::string, std::string>> helpGroups() {
    std::vector<std::pair<std::string, std::string>> groups;
    for (int i = 0; i < kFormKeyCount; i++) {
        const FormKey &key = kFormKeys[i];
        if (!groups.empty() && groups.back().second == key.help)
            groups.back().first += std::string(", ") + key.name;
        else
            groups.emplace_back(key.name, key.help);
    }
    return groups;
}

TEST(FormKeys, EachKeyHasOneRow) {
    std::set<std::pair<int, int>> seen;
    for (int i = 0; i < kFormKeyCount; i++) {
        const FormKey &key = kFormKeys[i];
        SCOPED_TRACE(key.name);
        int scan = key.code == kKeyExtended ? key.scan : 0;
        EXPECT_TRUE(seen.insert({key.code, scan}).second) << "two rows for one key";
        EXPECT_EQ(findFormKey(key.code, scan), &key);
        EXPECT_NE(key.action, nullptr);
        EXPECT_GT(std::strlen(key.help), 0u);
    }
}

TEST(FormKeys, TheKeyThatDoesNothingHasNoRow) {
    EXPECT_EQ(findFormKey(kKeyExtended, kScanNoAction), nullptr);
}

// The rule written where the table is kept: after any key but Esc the current field, and no
// other, shows its value highlighted.
TEST(FormKeys, EveryKeyLeavesTheCurrentFieldHighlighted) {
    for (int i = 0; i < kFormKeyCount; i++) {
        const FormKey &key = kFormKeys[i];
        SCOPED_TRACE(key.name);
        resetProgram();
        StateDirectory dir;
        drawMainScreen();
        editorEnter();
        // A field where every key acts: an address, which counts, steps and takes digits.
        for (int down = 0; down < fieldIndex(FieldAddress1); down++) {
            pushExtended(kScanDown);
            ASSERT_TRUE(editorStep());
        }
        editorState.cursorOffset = 1;
        pushKey(key);
        bool goesOn = editorStep();
        if (key.code == kKeyEsc) {
            EXPECT_FALSE(goesOn);
            EXPECT_EQ(conGetAttr(), kAttrExit) << "Esc leaves the screen cleared for the shell";
            continue;
        }
        EXPECT_TRUE(goesOn);
        for (int field = 0; field < kFieldCount; field++) {
            const FieldDescriptor &f = FieldTable[field];
            uint8_t want = field == editorState.currentField ? kAttrHighlight : kAttrValue;
            uint8_t text[kMaxFieldText];
            int width = formatFieldValue(pagerImage, field, false, text);
            for (int col = f.valueColumn; col < f.valueColumn + width; col++)
                EXPECT_EQ(conCell(col, f.row).attr, want) << f.name << ", column " << col;
        }
    }
}

// The help rows are the texts the form has always shown, made of the rows' pieces.
TEST(FormKeys, TheHelpRowsAreTheTableInItsOrder) {
    resetProgram();
    drawMainScreen();
    EXPECT_EQ(rowTextUtf8(24, 14, 64), "◄►↑↓Tab:cursor | [PgUp/PgDn/+/-:option] | Esc: quit");
    EXPECT_EQ(rowTextUtf8(25, 12, 67), "F1:Select Port | F2:Read from PAGER | F3:Write to PAGER ");
    for (int col = 14; col <= 64; col++) EXPECT_EQ(conCell(col, 24).attr, kAttrFrame) << col;
    for (int col = 12; col <= 67; col++) EXPECT_EQ(conCell(col, 25).attr, kAttrFrame) << col;
}

// The README's table of keys: each run of rows with the same help, with its names, and its
// text at the start of the row's second cell.
TEST(FormKeys, TheReadmeListsEveryKey) {
    auto rows = markdownRows(sourceFile("README.md"), "| Key | Action |", "## Keys");
    ASSERT_FALSE(rows.empty());
    for (const auto &[names, help] : helpGroups()) {
        bool found = false;
        for (const auto &cells : rows)
            if (cells.size() == 2 && cells[0] == names && cells[1].rfind(help, 0) == 0)
                found = true;
        EXPECT_TRUE(found) << "README has no row \"| " << names << " | " << help << "...\"";
    }
}

// The manual page's KEYS: each key's name as a tag of its own, or among those of a tag.
TEST(FormKeys, TheManualListsEveryKey) {
    std::vector<std::string> keys = roffSection(sourceFile("man/kq57.1.in"), "KEYS");
    ASSERT_FALSE(keys.empty());
    std::set<std::string> tagged;
    for (size_t i = 0; i + 1 < keys.size(); i++) {
        if (keys[i] != "") continue; // a tag follows .TP, which reads as nothing
        std::istringstream names(keys[i + 1]);
        for (std::string name; std::getline(names, name, ',');) tagged.insert(name);
    }
    for (int i = 0; i < kFormKeyCount; i++)
        EXPECT_EQ(tagged.count(kFormKeys[i].name), 1u) << kFormKeys[i].name;
}

} // namespace
