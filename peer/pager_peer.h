// The in-process pager: a pager model at the far end of each simulated COM line, for the
// tests and fuzz targets that run the program on the simulated platform.
#pragma once

struct PagerModel;

// Fresh pager models (pagerInit) plugged into both simulated lines. Call after simReset().
void simPlugPagers();
PagerModel *simPager(int port); // port 1 or 2
