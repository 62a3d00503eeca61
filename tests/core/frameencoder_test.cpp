/*
 * Checks that encodeMeterFrame and parseMeterFrame invert each other over a grid of every function
 * code, sub-mode, range and flag combination with twelve counts, both with and without noise. It
 * also checks that noise in the ignored bits never changes the Reading that decodeMeterFrame
 * gives. Two more tests pin the wire layout directly: which bits each field occupies, and that
 * noise varies all other bits. allFrames builds the grid shared by the first two tests.
 */
#include "core/decoder.h"
#include "core/frameencoder.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Spans both ends of the 16-bit range, the top bit alone, and neighbouring values such as 40000
// and 40001, so a count that is off by one or loses its high nibble shows up.
constexpr std::uint16_t kCounts[] = {0, 1, 9, 0x10, 123, 4000, 12345, 27000, 40000, 40001, 0x8000, 65535};
// Seeds for the noise that encodeMeterFrame puts into unused bits; the set includes both zero and
// all ones.
constexpr std::uint64_t kNoiseSeeds[] = {0, 1, 0xDEADBEEF, 0xFFFFFFFFFFFFFFFFull};

// Every combination of the coded fields, with a spread of counts.
std::vector<MeterFrame> allFrames()
{
    // 16 × 4 × 8 × 16 × 12 = 98304 frames, built fresh by each caller.
    std::vector<MeterFrame> frames;
    for (int function = 0; function < 16; ++function)
        for (int subMode = 0; subMode < 4; ++subMode)
            for (int range = 0; range < 8; ++range)
                for (int flags = 0; flags < 16; ++flags)
                    for (std::uint16_t count : kCounts) {
                        MeterFrame f;
                        f.functionCode = static_cast<std::uint8_t>(function);
                        f.subMode = static_cast<std::uint8_t>(subMode);
                        f.rangeIndex = static_cast<std::uint8_t>(range);
                        // The four low bits of flags map to one boolean each, so the 16 values
                        // cover every combination of the four.
                        f.negative = flags & 1;
                        f.acPlusDc = flags & 2;
                        f.hold = flags & 4;
                        f.rel = flags & 8;
                        f.displayCount = count;
                        frames.push_back(f);
                    }
    return frames;
}

// Compares field by field, so a failure names the exact field of the Reading that differs.
void expectSameReading(const Reading &a, const Reading &b)
{
    EXPECT_EQ(a.functionCaption, b.functionCaption);
    EXPECT_EQ(a.couplingCaption, b.couplingCaption);
    EXPECT_EQ(a.trmsShown, b.trmsShown);
    EXPECT_EQ(a.rangeCaption, b.rangeCaption);
    EXPECT_EQ(a.unitCaption, b.unitCaption);
    EXPECT_EQ(a.functionColumnText, b.functionColumnText);
    EXPECT_EQ(a.unitColumnText, b.unitColumnText);
    EXPECT_EQ(a.decimals, b.decimals);
    EXPECT_EQ(a.fullScale, b.fullScale);
    EXPECT_EQ(a.value, b.value);
    EXPECT_EQ(a.overRange, b.overRange);
    EXPECT_EQ(a.displayText, b.displayText);
    EXPECT_EQ(a.hold, b.hold);
    EXPECT_EQ(a.rel, b.rel);
    EXPECT_EQ(a.diodeSymbolShown, b.diodeSymbolShown);
}

} // namespace

// Every frame of the grid is checked under every noise seed, so each field combination meets each
// noise pattern.
TEST(FrameEncoder, ParseInvertsEncodeForEveryFieldAndNoise)
{
    for (std::uint64_t noise : kNoiseSeeds) {
        int mismatches = 0;
        for (const MeterFrame &f : allFrames()) {
            const auto bytes = encodeMeterFrame(f, noise);
            // Because of the short-circuiting &&, mismatches only grows on a mismatch; the first
            // five get a message and the rest are just counted.
            if (!(parseMeterFrame(bytes) == f) && ++mismatches <= 5)
                ADD_FAILURE() << "noise " << noise << " function " << int(f.functionCode) << " sub-mode "
                              << int(f.subMode) << " range " << int(f.rangeIndex) << " count "
                              << f.displayCount;
        }
        // Reports the total per seed, including mismatches past the fifth that were not printed.
        EXPECT_EQ(mismatches, 0) << "noise " << noise;
    }
}

TEST(FrameEncoder, NoiseLeavesTheDecodedReadingUnchanged)
{
    for (const MeterFrame &f : allFrames()) {
        const Reading original = decodeMeterFrame(f);
        // Encoded with a fixed seed, parsed back, then decoded; this must equal decoding the frame
        // directly.
        const Reading roundTrip = decodeMeterFrame(parseMeterFrame(encodeMeterFrame(f, 0x5EED)));
        expectSameReading(roundTrip, original);
        // Stops at the first frame that differs so one broken field does not print up to 98304
        // failures, and names that frame.
        if (HasFailure())
            FAIL() << "function " << int(f.functionCode) << " sub-mode " << int(f.subMode) << " range "
                   << int(f.rangeIndex) << " count " << f.displayCount;
    }
}

// The wire layout itself, independent of the parser: the count as four
// hexadecimal nibbles, the flags at their bits, nothing else set.
TEST(FrameEncoder, WithoutNoiseOnlyTheFieldBitsAreSet)
{
    MeterFrame f;
    // 0x9C40 appears below as the nibbles 9, C, 4, 0 in bytes 2 to 5, high nibble first.
    f.displayCount = 40000; // 0x9C40
    f.negative = true;
    f.acPlusDc = true;
    f.rangeIndex = 5;
    f.subMode = 2;
    f.functionCode = 13;
    f.rel = true;
    f.hold = true;
    // Byte 6 holds negative and acPlusDc (0x09), byte 7 the range 5, byte 8 the sub-mode 2, byte 9
    // the function 13 (0x0D), byte 10 rel and hold (0x0C).
    const std::array<std::uint8_t, kMeterFrameSize> expected{0,    0,    0x09, 0x0C, 0x04, 0x00, 0x09,
                                                             0x05, 0x02, 0x0D, 0x0C, 0,    0,    0};
    EXPECT_EQ(encodeMeterFrame(f), expected);
    // With no seed given, a default frame encodes to all zeros.
    EXPECT_EQ(encodeMeterFrame(MeterFrame{}), (std::array<std::uint8_t, kMeterFrameSize>{}));
}

// Noise must reach every ignored bit, or a decoder that reads one would pass.
TEST(FrameEncoder, NoiseReachesEveryIgnoredBit)
{
    // Masks of the bits the fields use, matching the layout above: whole nibbles for the count and
    // function, two flag bits in bytes 6 and 10, three range bits, two sub-mode bits.
    const std::array<std::uint8_t, kMeterFrameSize> usedBits{0,    0,    0x0F, 0x0F, 0x0F, 0x0F, 0x09,
                                                             0x07, 0x03, 0x0F, 0x0C, 0,    0,    0};
    // Over 64 seeds these collect, per byte, which bits were ever 1 and which were ever 0.
    std::array<std::uint8_t, kMeterFrameSize> seenSet{};
    std::array<std::uint8_t, kMeterFrameSize> seenClear{};
    for (std::uint64_t seed = 1; seed <= 64; ++seed) {
        const auto bytes = encodeMeterFrame(MeterFrame{}, seed);
        for (std::size_t i = 0; i < kMeterFrameSize; ++i) {
            seenSet[i] |= bytes[i];
            seenClear[i] |= static_cast<std::uint8_t>(~bytes[i]);
            // Noise must leave every used bit clear, or it would change a field.
            EXPECT_EQ(bytes[i] & usedBits[i], 0) << "byte " << i << " seed " << seed;
        }
    }
    for (std::size_t i = 0; i < kMeterFrameSize; ++i) {
        const auto ignored = static_cast<std::uint8_t>(~usedBits[i]);
        // Every ignored bit must be seen both set and clear across the seeds, so noise really
        // varies it.
        EXPECT_EQ(seenSet[i] & ignored, ignored) << "byte " << i;
        EXPECT_EQ(seenClear[i] & ignored, ignored) << "byte " << i;
    }
    // Different seeds give different bytes, and the same seed always gives the same bytes.
    EXPECT_NE(encodeMeterFrame(MeterFrame{}, 1), encodeMeterFrame(MeterFrame{}, 2));
    EXPECT_EQ(encodeMeterFrame(MeterFrame{}, 7), encodeMeterFrame(MeterFrame{}, 7));
}
