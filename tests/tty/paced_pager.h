// A pager peer on the master side of a pseudo-terminal that behaves like a real line: every
// byte it sends (echo and answers) takes its character time at the speed the program set,
// never sooner than the byte before it, and is handed over as an adapter would: at the end of
// each byte, in USB packets a latency after the first byte not yet carried, or with a fixed
// latency, plus a random jitter, always in order.
#pragma once
#include "sim/pager_model.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <ostream>
#include <poll.h>
#include <random>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace ttytest {

struct LineShape {
    const char *name;
    uint32_t usbMicros;      // 0: no packets
    uint32_t latencyMicros;  // fixed extra delay of every hand-over
    uint32_t jitterMicros;   // random extra delay, 0 .. this
    bool fifo;               // a 16550 receiver at trigger level 8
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

// Character time of the line as the program set it on the pseudo-terminal.
inline uint32_t charMicros(int slave) {
    termios t{};
    if (tcgetattr(slave, &t) != 0) return 9167;
    int bits = 0;
    switch (cfgetospeed(&t)) {
    case B110: bits = 110; break;
    case B300: bits = 300; break;
    case B2400: bits = 2400; break;
    case B4800: bits = 4800; break;
    case B9600: bits = 9600; break;
    default: bits = 1200; break;
    }
    static const int kSizes[4] = {5, 6, 7, 8};
    int size = kSizes[(t.c_cflag & CSIZE) == CS8 ? 3 : (t.c_cflag & CSIZE) == CS7 ? 2 : 0];
    int frame = 1 + size + ((t.c_cflag & PARENB) ? 1 : 0) + ((t.c_cflag & CSTOPB) ? 2 : 1);
    return static_cast<uint32_t>(frame * 1000000ULL / bits);
}

class PacedPager {
  public:
    PacedPager(int master, int slave, LineShape shape, uint32_t seed)
        : master_(master), slave_(slave), shape_(shape), random_(seed) {
        pagerInit(&model);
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
    static constexpr uint64_t kUndecided = UINT64_MAX;
    struct Out {
        uint8_t byte;
        uint32_t charMicros;
        uint64_t wireEnd;
        uint64_t handOver; // kUndecided until known
    };

    void settle(size_t first, size_t count, uint64_t t) {
        t += shape_.latencyMicros;
        if (out_[first].charMicros > 50000) t += shape_.slowLateMicros;
        if (shape_.jitterMicros > 0) t += random_() % (shape_.jitterMicros + 1);
        if (t < lastHandOver_) t = lastHandOver_;
        for (size_t i = first; i < first + count; i++) out_[i].handOver = t;
        lastHandOver_ = t;
    }

    // Hand-over times of the bytes that can be decided by now, in order. Returns when to
    // look again for a FIFO group that a later byte may still join.
    uint64_t decide(uint64_t now) {
        size_t i = 0;
        while (i < out_.size() && out_[i].handOver != kUndecided) i++;
        while (i < out_.size()) {
            const Out &o = out_[i];
            if (shape_.fifo) {
                // 16550, trigger level 8: eight bytes waiting, or four character times
                // without a new one.
                size_t n = 1;
                for (;;) {
                    const Out &last = out_[i + n - 1];
                    if (n == 8) {
                        settle(i, n, last.wireEnd);
                        break;
                    }
                    uint64_t quiet = last.wireEnd + 4ULL * last.charMicros;
                    if (i + n < out_.size() && out_[i + n].wireEnd <= quiet) {
                        n++;
                        continue;
                    }
                    if (i + n == out_.size() && now < quiet) return quiet;
                    settle(i, n, quiet);
                    break;
                }
                i += n;
                continue;
            }
            uint64_t t = o.wireEnd;
            if (shape_.usbMicros > 0) {
                // A packet leaves a latency after the first byte that no packet carries yet.
                if (o.wireEnd > packetLeaves_) packetLeaves_ = o.wireEnd + shape_.usbMicros;
                t = packetLeaves_;
            }
            settle(i, 1, t);
            i++;
        }
        return kUndecided;
    }

    // The PC's byte occupies the wire for a character time from when it came in (or the wire
    // was free); its echo completes with it, the answers follow one after the other.
    void receive(uint8_t byte, uint64_t now) {
        uint32_t c = charMicros(slave_);
        uint64_t start = now > lineFree_ ? now : lineFree_;
        uint64_t byteEnd = start + c;
        lineFree_ = byteEnd;
        PagerOutput outputs[kPagerMaxOutputs];
        PagerEvent event;
        int n = pagerReceive(&model, byte, outputs, &event);
        for (int i = 0; i < n; i++) {
            bool echo = i == 0 && !model.faults.noEcho;
            uint64_t wireEnd = echo ? byteEnd : lineFree_ + outputs[i].delayMicros + c;
            out_.push_back(Out{outputs[i].byte, c, wireEnd, kUndecided});
            lineFree_ = wireEnd;
        }
    }

    void run() {
        while (running_) {
            uint64_t now = steadyMicros();
            uint64_t next = decide(now);
            uint8_t buffer[64];
            int n = 0;
            while (!out_.empty() && out_.front().handOver <= now && n < 64) {
                buffer[n++] = out_.front().byte;
                out_.pop_front();
            }
            if (n > 0 && write(master_, buffer, static_cast<size_t>(n)) != n) return;
            if (next > now + 20000) next = now + 20000;
            if (!out_.empty() && out_.front().handOver < next) next = out_.front().handOver;
            int timeout = next > now ? static_cast<int>((next - now) / 1000) : 0;
            pollfd p = {master_, POLLIN, 0};
            if (timeout > 0) {
                if (poll(&p, 1, timeout) <= 0) continue;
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

    int master_, slave_;
    LineShape shape_;
    std::mt19937 random_;
    std::atomic<bool> running_{false};
    std::thread thread_;
    std::deque<Out> out_;
    uint64_t lineFree_ = 0;
    uint64_t lastHandOver_ = 0;
    uint64_t packetLeaves_ = 0;
};

} // namespace ttytest
