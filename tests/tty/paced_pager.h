// A pager peer on the master side of a pseudo-terminal that behaves like a real line: the
// simulator's line model (peer/sim_line.h) gives every byte it sends (echo and answers) its
// character time at the speed the program set, in order, and hands them over as the chosen
// receiver would (each byte's end, a 16550 FIFO, USB packets), with jitter. On top of that the
// bytes sent at the wake-up's 110 bit/s can be held back, with everything behind them.
#pragma once
#include "peer/pager_model.h"
#include "peer/sim_line.h"
#include "sim/sim_program.h"
#include "tests/support/test_speed.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <ostream>
#include <poll.h>
#include <thread>
#include <unistd.h>

namespace ttytest {

struct LineShape {
    const char *name;
    SimLineOptions line;
    uint32_t slowLateMicros; // extra delay of the bytes sent at the wake-up's 110 bit/s
};

inline void PrintTo(const LineShape &shape, std::ostream *os) {
    *os << shape.name;
}

inline uint64_t steadyMicros() {
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(
                                     std::chrono::steady_clock::now().time_since_epoch())
                                     .count());
}

class PacedPager {
  public:
    PacedPager(int master, int slave, const LineShape &shape)
        : master_(master), slave_(slave), shape_(shape) {
        pagerInit(&model);
        simLineInit(&line_, shape.line);
    }
    ~PacedPager() { stop(); }
    void start() {
        running_ = true;
        thread_ = std::thread([this] { run(); });
    }
    void stop() {
        running_ = false;
        if (thread_.joinable()) thread_.join();
    }
    PagerModel model; // set up before start()

  private:
    static constexpr int kHeld = 256;
    static constexpr uint32_t kSlowCharMicros = 50000; // slower than 200 bit/s

    // The PC's byte occupies the wire from when it came in (or the wire was free); its echo
    // completes with it, the answers follow one after the other.
    void receive(uint8_t byte, uint64_t now) {
        uint32_t c = simLineCharMicros(slave_, nullptr);
        if (c == 0) c = kTestByteMicros;
        PagerOutput out[kPagerMaxOutputs];
        PagerEvent event;
        int n = pagerReceive(&model, byte, out, &event);
        uint64_t end = simLineFromPc(&line_, now, c);
        for (int i = 0; i < n; i++) {
            if (i == 0 && !model.faults.noEcho)
                simLineEcho(&line_, out[i].byte, end, c);
            else
                end = simLineSend(&line_, out[i].byte, end + out[i].delayMicros, c);
        }
    }

    // Bytes the line has handed over wait here while a slow byte ahead of them is held back.
    void takeFromLine(uint64_t now) {
        SimWireByte handed[64];
        int n = simLineTake(&line_, now, handed, 64);
        for (int i = 0; i < n && heldCount_ < kHeld; i++) {
            uint64_t at = handed[i].handOver;
            if (handed[i].charMicros > kSlowCharMicros) at += shape_.slowLateMicros;
            if (heldCount_ > 0 && at < held_[heldCount_ - 1].at) at = held_[heldCount_ - 1].at;
            held_[heldCount_++] = Held{handed[i].byte, at};
        }
    }

    void run() {
        while (running_) {
            uint64_t now = steadyMicros();
            takeFromLine(now);
            uint8_t buffer[kHeld];
            int n = 0;
            while (n < heldCount_ && held_[n].at <= now) {
                buffer[n] = held_[n].byte;
                n++;
            }
            for (int i = n; i < heldCount_; i++) held_[i - n] = held_[i];
            heldCount_ -= n;
            if (n > 0 && write(master_, buffer, static_cast<size_t>(n)) != n) return;

            uint64_t next = now + 20000;
            uint64_t lineNext = simLineNextEvent(&line_, now);
            if (lineNext < next) next = lineNext;
            if (heldCount_ > 0 && held_[0].at < next) next = held_[0].at;
            pollfd p = {master_, POLLIN, 0};
            if (next > now + 1000) {
                if (poll(&p, 1, static_cast<int>((next - now) / 1000)) <= 0) continue;
            } else {
                // Less than a millisecond to go: wait it out precisely.
                if (next > now) usleep(static_cast<useconds_t>(next - now));
                if (poll(&p, 1, 0) <= 0) continue;
            }
            uint8_t in[64];
            ssize_t got = read(master_, in, sizeof in);
            now = steadyMicros();
            for (ssize_t i = 0; i < got; i++) receive(in[i], now);
        }
    }

    struct Held {
        uint8_t byte;
        uint64_t at;
    };

    int master_, slave_;
    LineShape shape_;
    SimLine line_;
    Held held_[kHeld];
    int heldCount_ = 0;
    std::atomic<bool> running_{false};
    std::thread thread_;
};

} // namespace ttytest
