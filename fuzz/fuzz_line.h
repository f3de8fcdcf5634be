// A COM line for fuzzing: the software 8250 in front of a pager whose answers the fuzzer's
// input bends. It stands in for the simulated ports (same virtual clock), so simReset()
// also resets this line.
#pragma once
#include <cstddef>
#include <cstdint>

struct PagerModel;

// The input that decides, byte by byte, what the line does. Call after simReset().
void fuzzLineFeed(const uint8_t *data, size_t size);
PagerModel *fuzzLinePager();

// Called on every port access: the line checks that virtual time stays below the limit
// (a link operation that never ends would otherwise spin until libFuzzer's time-out).
void fuzzLineSetTimeLimit(uint64_t micros);

// Prints every byte of the line (the PC's and the pager's, with their times) to stderr.
void fuzzLineSetTrace(bool on);
