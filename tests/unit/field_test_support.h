// Shared set-up for the field display and editing tests: default image, fields placed as
// at start-up, blank screen.
#pragma once

#include "app/screen.h"
#include "image/editor_state.h"
#include "image/image.h"
#include "platform/console.h"
#include "platform/screen_buffer.h"
#include "platform/sim/sim_control.h"
#include "tests/unit/test_globals.h"

#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

namespace fieldtest {

// The one place the tests get field positions from: the program's own placement.
inline void resetFields() {
    resetGlobals();
    placeFields();
}

class FieldTest : public ::testing::Test {
  protected:
    void SetUp() override { resetFields(); }
};

// Raw screen codes of the cells from (col, row) on; byte values, no translation.
inline std::string cells(int col, int row, int count) {
    std::string text;
    for (int i = 0; i < count; i++) text += static_cast<char>(conCell(col + i, row).code);
    return text;
}

inline std::string fieldCells(int field, int count) {
    return cells(FieldTable[field].valueColumn, FieldTable[field].row, count);
}

inline void poke(int offset, std::initializer_list<int> bytes) {
    for (int b : bytes) pagerImage[offset++] = static_cast<uint8_t>(b);
}

inline std::vector<int> peek(int offset, int count) {
    return std::vector<int>(pagerImage + offset, pagerImage + offset + count);
}

// image/'s lookup, failing the test for an id no row has.
inline int fieldIndex(int16_t id) {
    int index = ::fieldIndex(static_cast<FieldType>(id));
    if (index != kNoField) return index;
    ADD_FAILURE() << "no field with id " << id;
    return 0;
}

inline void clearDirtyRows() {
    for (bool &dirty : screenRowDirty) dirty = false;
}

inline bool anyRowDirty() {
    for (bool dirty : screenRowDirty)
        if (dirty) return true;
    return false;
}

} // namespace fieldtest
