// The names of the console's control events that a hold keeps waiting, by the number
// conHeldSignal gives for them (platform/win/signals_win.cpp).
#include "platform/console.h"
#include "platform/win/signals_win.h"

namespace {

struct SignalName {
    int signal;
    const char *name;
};

constexpr SignalName kSignalNames[] = {
    {kSignalHangUp, "the console's close"},
    {kSignalInterrupt, "Ctrl-C"},
    {kSignalTerminate, "log-off or shutdown"},
    {kSignalBreak, "Ctrl-Break"},
};

} // namespace

const char *conSignalName(int signal) {
    for (const SignalName &s : kSignalNames)
        if (s.signal == signal) return s.name;
    return "a control event";
}
