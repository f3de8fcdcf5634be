// The conversion behind platformArguments on Windows, for its tests.
#pragma once

constexpr int kArgumentsTooLong = -1;

// The count wide arguments as UTF-8 into buffer (size bytes), one after the other, and a
// pointer to each into to (room for max and the closing nullptr). The count, or
// kArgumentsTooLong when they do not fit.
int winUtf8Arguments(int count, wchar_t **wide, char *buffer, int size, char **to, int max);
