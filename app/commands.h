// F2 and F3: read the pager into the form, write the form into the pager.
#pragma once
#include <cstdint>

void readFromPager();
void writeToPager();
int16_t promptOldPassword();
