// The pager model as the peer of a simulated line: it echoes and answers each byte.
#include "peer/pager_peer.h"

#include "peer/pager_model.h"
#include "platform/sim/sim_control.h"

namespace {

PagerModel pagers[2];

// firstIsEcho comes from the fault switches, not from what pagerReceive returns: once
// dropAfterBytes is passed it can be true with a count of 0.
int pagerAnswer(void *context, uint8_t byte, uint64_t, SimAnswer *out, bool *firstIsEcho) {
    PagerModel *m = static_cast<PagerModel *>(context);
    *firstIsEcho = !m->faults.silent && !m->faults.noEcho;
    PagerOutput answers[kPagerMaxOutputs];
    PagerEvent event;
    int n = pagerReceive(m, byte, answers, &event);
    for (int i = 0; i < n; i++) out[i] = SimAnswer{answers[i].byte, answers[i].delayMicros};
    return n;
}

const SimLinePeer kPagerPeer = {pagerAnswer};

// pagerAnswer copies its answers without a bound check, so this limit is what keeps them inside
// out.
static_assert(kPagerMaxOutputs <= kSimMaxAnswers);

} // namespace

void simPlugPagers() {
    for (int port = 1; port <= 2; port++) {
        pagerInit(&pagers[port - 1]);
        simSetLinePeer(port, &kPagerPeer, &pagers[port - 1]);
    }
}

// A port other than 2 gets the first pager. The pointer stays valid, but simPlugPagers resets the
// model behind it.
PagerModel *simPager(int port) {
    return &pagers[port == 2 ? 1 : 0];
}
