// links: zov
// Parse throughput of recorded link streams (tiny points, coordinate points,
// pictures) and the replay of a 1,000,000-point drawing file from disk.
#include <benchmark/benchmark.h>
#include <zov.h>

#include <unistd.h>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// Callbacks counted since the last reset; ParseStream reads the total and zeroes it, so its next
// run starts afresh.
std::uint64_t g_messages = 0;

void CountingClient(int, void*)
{
    ++g_messages;
}

// Used as a function-local static, so repeated calls of the same benchmark function do not
// register the client again.
struct Registered {
    Registered() { RegisterZovClient(&CountingClient, nullptr); }
};

// The recorders are plain function pointers without arguments, so their point count travels
// through this global and must be set before saving.
int g_points = 0;
void RecordTinyPoints()
{
    // The mask clears bits 5 and 6: i = 300 gives 12, 2 and 3 as arguments.
    for (int i = 0; i < g_points; ++i)
        ClipTinyPoint(i & 0x9F, (i >> 7) & 0x9F, i % 9);
}
void RecordCoordPoints()
{
    // The first argument runs from -1000 to 999, the second from 0 to 1499: i = 2500 gives -500
    // and 1000.
    for (int i = 0; i < g_points; ++i)
        ClipCoordPoint((i % 2000) - 1000, i % 1500, RGB(i & 0xFF, 0, 0x80));
}
void RecordPictures()
{
    static const std::vector<std::uint8_t> pixels(64 * 1024, 0x5A);
    const std::uint8_t header[] = {LDFKIND_DIB, 0, 0, 0, 0};
    for (int i = 0; i < g_points; ++i) {
        ClipStartFragmentTrace();
        ClipVariableData(sizeof header, header, static_cast<std::uint32_t>(pixels.size()), pixels.data());
    }
}

std::vector<std::uint8_t> Recording(void (*record)(), int count)
{
    g_points = count;
    CMemFile file;
    CZovApp::ZovSaveToFile(file, record);
    return file.Bytes();
}

void ParseStream(benchmark::State& state, void (*record)(), int count)
{
    static Registered registered;
    CMemFile file(Recording(record, count));
    for (auto _ : state) {
        // Every pass parses the same in-memory recording, made outside the timed loop, so it has
        // to be rewound first.
        file.SeekToBegin();
        LipxLoadFile(&file, 0);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * file.Bytes().size()));
    // As a rate counter, the total is divided by elapsed time, giving messages per second.
    state.counters["messages"] = benchmark::Counter(static_cast<double>(g_messages), benchmark::Counter::kIsRate);
    g_messages = 0;
}

void BM_ParseTinyPoints(benchmark::State& state)
{
    ParseStream(state, &RecordTinyPoints, 250000);
}
void BM_ParseCoordPoints(benchmark::State& state)
{
    ParseStream(state, &RecordCoordPoints, 125000);
}
void BM_ParsePictures(benchmark::State& state)
{
    // Sixteen pictures of 65,536 pixel bytes make 1 MiB of pixel data per pass.
    ParseStream(state, &RecordPictures, 16);
}

void BM_ReplayMillionPointFile(benchmark::State& state)
{
    static Registered registered;
    // The process id keeps simultaneous runs from sharing a file.
    std::string path = "/tmp/link_bench_" + std::to_string(::getpid()) + ".ldf";
    g_points = 1000000;
    CZovApp::ZovSaveToFile(path.c_str(), [] {
        ClipHeader();
        ClipStartFragmentTrace();
        RecordTinyPoints();
        ClipEndFragmentTrace();
    });
    for (auto _ : state) {
        if (CZovApp::ZovLoadFromFile(path.c_str(), false) != LIPRES_FILE_OK)
            state.SkipWithError("replay failed");
    }
    // The terms follow the recorded calls: header, start, four bytes per point, end, or 4,000,006
    // bytes per replay.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * (4 + 1 + 4 * 1000000 + 1));
    ::unlink(path.c_str());
}

}  // namespace

BENCHMARK(BM_ParseTinyPoints)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseCoordPoints)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParsePictures)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReplayMillionPointFile)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
