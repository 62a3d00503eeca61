// Decoding cost per frame: parse plus decode, over a mix of functions and ranges.
#include "core/decoder.h"
#include "core/frameencoder.h"
#include "core/meterframe.h"

#include <benchmark/benchmark.h>

#include <vector>

// Builds 320 frames, one for each mix of function code 0 to 9, sub-mode 0 to 3 and range 0 to 7,
// so the loop below decodes every mix in turn.
static std::vector<std::array<std::uint8_t, kMeterFrameSize>> sampleFrames()
{
    std::vector<std::array<std::uint8_t, kMeterFrameSize>> frames;
    std::uint16_t count = 1234;
    for (int function = 0; function < 10; ++function)
        for (int subMode = 0; subMode < 4; ++subMode)
            for (int range = 0; range < 8; ++range) {
                MeterFrame f;
                f.functionCode = static_cast<std::uint8_t>(function);
                f.subMode = static_cast<std::uint8_t>(subMode);
                f.rangeIndex = static_cast<std::uint8_t>(range);
                f.displayCount = count;
                f.negative = (count & 1) != 0;
                // The count steps as count * 31 + 7, wrapped to 16 bits: 1234 gives 38261, then
                // 1186098 wraps to 6450. Each frame's sign is the low bit of its count, and the
                // next count is also encodeMeterFrame's second argument.
                count = static_cast<std::uint16_t>(count * 31 + 7);
                frames.push_back(encodeMeterFrame(f, static_cast<std::uint64_t>(count)));
            }
    return frames;
}

static void BM_ParseAndDecode(benchmark::State &state)
{
    const auto frames = sampleFrames();
    std::size_t i = 0;
    for (auto _ : state) {
        // The index wraps modulo 320, so each iteration is one parse plus one decode of the next
        // frame. DoNotOptimize on both results keeps the decode from being dropped.
        const Reading r = decodeMeterFrame(parseMeterFrame(frames[i]));
        benchmark::DoNotOptimize(r.value);
        benchmark::DoNotOptimize(r.displayText);
        i = (i + 1) % frames.size();
    }
    state.SetItemsProcessed(state.iterations()); // frames decoded per second
}
BENCHMARK(BM_ParseAndDecode);

BENCHMARK_MAIN();
