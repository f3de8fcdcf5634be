// The far end of the simulated COM lines for fuzzing: a pager whose answers the fuzzer's
// input bends, plugged into both lines of the simulated platform.
#pragma once
#include <cstddef>
#include <cstdint>

struct PagerModel;

// Plugs the fuzzed pager (fresh) into both lines; the input decides, byte by byte, what the
// line does. Call after simReset(), which unplugs it again.
void fuzzLineFeed(const uint8_t *data, size_t size);
PagerModel *fuzzLinePager();

// From now on every port access checks that virtual time stays below the limit.
void fuzzLineSetTimeLimit(uint64_t micros);

// Prints every byte of the line (the PC's and the pager's, with their times) to stderr.
void fuzzLineSetTrace(bool on);
