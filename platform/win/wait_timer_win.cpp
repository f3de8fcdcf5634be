/*
 * Asks for a high-resolution waitable timer and, when that call returns null, for an ordinary one;
 * the caller gets whichever handle results.
 */
#include "platform/win/wait_timer_win.h"

#ifndef CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
#define CREATE_WAITABLE_TIMER_HIGH_RESOLUTION 0x00000002 // Windows 10 1803; mingw-w64 12 lacks it
#endif

HANDLE winMakeWaitTimer() {
    HANDLE timer = CreateWaitableTimerExW(nullptr, nullptr, CREATE_WAITABLE_TIMER_HIGH_RESOLUTION,
                                          TIMER_ALL_ACCESS);
    return timer ? timer : CreateWaitableTimerExW(nullptr, nullptr, 0, TIMER_ALL_ACCESS);
}
