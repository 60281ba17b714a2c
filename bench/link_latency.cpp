// links: zov util
// Latency from a byte written on the handheld's side of a pseudo-terminal to
// the client callback on the reader thread (median and 99th percentile).
#include <benchmark/benchmark.h>
#include <zov.h>

#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Holds the callback's arrival time in steady-clock ticks; 0 means nothing has arrived yet, which
// the wait loop tests for.
std::atomic<std::int64_t> g_arrived{0};

void StampingClient(int code, void*)
{
    // Just the low byte of the code is compared, so higher bits cannot hide an acknowledgement.
    // The release store pairs with the acquire load in the wait loop.
    if ((code & 0xFF) == LIPCODE_ACK)
        g_arrived.store(Clock::now().time_since_epoch().count(), std::memory_order_release);
}

void BM_PtyByteToCallback(benchmark::State& state)
{
    int master = -1;
    int slave = -1;
    char name[256] = {};
    termios raw{};
    // Raw mode turns off echo and character translation, so the single byte crosses the terminal
    // unchanged.
    cfmakeraw(&raw);
    if (openpty(&master, &slave, name, &raw, nullptr) != 0) {
        state.SkipWithError("no pseudo-terminal");
        return;
    }
    CZovApp* app = RegisterZovClient(&StampingClient, nullptr);
    ConnectionConfig config{};
    std::strncpy(config.portName, name, sizeof config.portName - 1);
    config.baudRate = 115200;
    config.dataBits = 8;
    if (app->InitialiseConnection(config) != LIPRES_OK) {
        state.SkipWithError("open failed");
        return;
    }
    std::vector<double> micros;
    const std::uint8_t ack = CLIP_ACK;
    for (auto _ : state) {
        // Cleared before the write; otherwise the previous iteration's stamp would end the wait at
        // once.
        g_arrived.store(0);
        auto sent = Clock::now();
        if (::write(master, &ack, 1) != 1)
            state.SkipWithError("write failed");
        auto deadline = sent + std::chrono::seconds(1);
        std::int64_t at = 0;
        // The latency comes from the callback's own stamp, so the pace of this spin does not enter
        // it. After one second without a stamp the sample counts as 1e6 microseconds.
        while ((at = g_arrived.load(std::memory_order_acquire)) == 0 && Clock::now() < deadline) {}
        double us =
            at ? std::chrono::duration<double, std::micro>(Clock::duration(at) - sent.time_since_epoch()).count() : 1e6;
        micros.push_back(us);
        state.SetIterationTime(us / 1e6);
    }
    std::sort(micros.begin(), micros.end());
    if (!micros.empty()) {
        state.counters["median_us"] = micros[micros.size() / 2];
        // With 2000 sorted samples the median is index 1000 and the 99th percentile index 1980.
        state.counters["p99_us"] = micros[std::min(micros.size() - 1, micros.size() * 99 / 100)];
    }
    ZovTimings quick;
    // The zero pauses apply to the deregistration below; the default timings are put back after
    // it.
    quick.disconnectPauseMs = 0;
    quick.closeSettleMs = 0;
    ZovSetTimings(quick);
    app->DeregisterClient();
    ZovSetTimings(ZovTimings{});
    ::close(slave);
    ::close(master);
}

}  // namespace

BENCHMARK(BM_PtyByteToCallback)->UseManualTime()->Iterations(2000)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
