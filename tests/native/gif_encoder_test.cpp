/*
 * Feeds generated RGBA images through the encoder and reads the resulting bytes back with
 * stb_image, so encoder and decoder share no code. Images of at most 256 colours must return the
 * same RGB values, while richer ones are held to error bounds. The helpers form a chain:
 * random_frame makes the pixels, encode turns them into a file, decode splits that file into
 * frames, and expect_same_rgb or mean_error compares them. Other tests call the quantiser and the
 * palette search directly, or check header bytes, delay rounding and refused calls.
 */
#include "gif/gif_encoder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

// An independent decoder to read the GIFs back; static, so its symbols stay
// in this file.
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_GIF
#include <stb/stb_image.h>

namespace orv {
namespace {

// Pixels are packed row by row, four bytes each with no row padding, so rgba must hold width *
// height * 4 bytes.
struct Image {
    uint32_t width = 0, height = 0;
    std::vector<uint8_t> rgba;
};

// After a failed decode this stays empty with frames at 0, so tests assert the frame count before
// they index rgba or delays_ms.
struct DecodedGif {
    int width = 0, height = 0, frames = 0;
    std::vector<int> delays_ms;
    std::vector<std::vector<uint8_t>> rgba;  // one per frame
};

DecodedGif decode(const std::vector<uint8_t>& gif) {
    DecodedGif out;
    int* delays = nullptr;
    int comp = 0;
    // The last argument asks for four channels whatever the file holds, which is why the frame
    // size below uses 4 and ignores comp.
    stbi_uc* pixels = stbi_load_gif_from_memory(gif.data(), static_cast<int>(gif.size()), &delays, &out.width,
                                                &out.height, &out.frames, &comp, 4);
    if (!pixels) {
        ADD_FAILURE() << "stb could not decode the GIF: " << stbi_failure_reason();
        return out;
    }
    // The frames lie one after another in a single buffer. Widening out.width first keeps the
    // whole product in size_t instead of int.
    const size_t frame_bytes = size_t(out.width) * out.height * 4;
    for (int i = 0; i < out.frames; ++i) {
        out.rgba.emplace_back(pixels + i * frame_bytes, pixels + (i + 1) * frame_bytes);
        // A missing delay table is recorded as -1, which cannot be mistaken for a real delay.
        out.delays_ms.push_back(delays ? delays[i] : -1);
    }
    stbi_image_free(pixels);
    // The delay table is a separate allocation from the pixels and has to be released on its own.
    STBI_FREE(delays);
    return out;
}

// A frame whose pixels take `colours` distinct values, scattered at random.
Image random_frame(uint32_t width, uint32_t height, uint32_t colours, uint32_t seed) {
    // The generator's sequence is fixed by the C++ standard, so a seed gives the same image on
    // every platform and a failing case can be repeated.
    std::mt19937 random(seed);
    std::vector<uint32_t> palette;
    // Only the red byte of these values survives the next loop. Green takes bits 4 to 11 of the
    // index and blue its low eight bits: index 300 (0x12C) gives green 0x12 and blue 0x2C. Entries
    // are therefore certain to differ only for up to 4096 colours.
    for (uint32_t i = 0; i < colours; ++i) palette.push_back(random() & 0xFFFFFF);
    // Make them distinct: the low byte of red and green carry the index.
    for (uint32_t i = 0; i < colours; ++i)
        palette[i] = (palette[i] & 0xFF0000) | (i << 4 & 0xFF00) | (i & 0xFF);
    Image image{width, height, std::vector<uint8_t>(size_t(width) * height * 4)};
    // The first pixels walk through the palette in order and the rest draw at random. With 3
    // colours on 3x5 pixels, pixels 0 to 2 take entries 0 to 2 and the other twelve are drawn.
    for (size_t p = 0; p < size_t(width) * height; ++p) {
        // Every colour appears at least once when there is room.
        const uint32_t c = palette[p < colours ? p : random() % colours];
        image.rgba[p * 4 + 0] = uint8_t(c >> 16);
        image.rgba[p * 4 + 1] = uint8_t(c >> 8);
        image.rgba[p * 4 + 2] = uint8_t(c);
        image.rgba[p * 4 + 3] = 255;
    }
    return image;
}

// Uses EXPECT rather than ASSERT because the fatal macros need a function returning void. A failed
// finish yields an empty vector, which decode then reports as a second failure.
std::vector<uint8_t> encode(const std::vector<Image>& frames, uint32_t delay_ms, bool repeat = true) {
    GifEncoder encoder;
    // Repetition has to be set before the first frame; the encoder refuses it afterwards.
    if (repeat) EXPECT_TRUE(encoder.set_repeat_forever());
    for (const auto& frame : frames) {
        Status added = encoder.add_frame(frame.width, frame.height, frame.rgba, delay_ms);
        EXPECT_TRUE(added) << added.error().to_string();
    }
    Result<std::vector<uint8_t>> gif = encoder.finish();
    EXPECT_TRUE(gif);
    return gif ? std::move(gif).value() : std::vector<uint8_t>{};
}

// Compares colours only: the decoder's alpha is its own.
void expect_same_rgb(const std::vector<uint8_t>& decoded, const Image& image, const std::string& what) {
    // The sizes must agree before the loop indexes both buffers. A fatal failure here leaves only
    // this helper, and the calling test goes on.
    ASSERT_EQ(decoded.size(), image.rgba.size()) << what;
    for (size_t p = 0; p < image.rgba.size(); p += 4) {
        ASSERT_TRUE(std::memcmp(&decoded[p], &image.rgba[p], 3) == 0)
            << what << ": pixel " << p / 4 << " decoded as " << int(decoded[p]) << "," << int(decoded[p + 1])
            << "," << int(decoded[p + 2]);
    }
}

TEST(GifExactColours, FramesOfUpTo256ColoursDecodeToTheSamePixels) {
    struct Case {
        uint32_t width, height, colours;
    };
    // Palette sizes around each power of two (the code width follows it),
    // and frames large enough to fill the code table many times over.
    const Case cases[] = {
        {1, 1, 1},      {2, 2, 2},       {3, 5, 3},    {7, 3, 4},     {5, 5, 5},
        {17, 9, 16},    {13, 11, 17},    {31, 33, 64}, {40, 40, 129}, {64, 64, 255},
        {101, 99, 256}, {300, 200, 256}, {640, 8, 2},  {1, 700, 7},
    };
    for (const auto& c : cases) {
        const std::string what = std::to_string(c.width) + "x" + std::to_string(c.height) + " with " +
                                 std::to_string(c.colours) + " colours";
        const Image image = random_frame(c.width, c.height, c.colours, c.colours * 7 + c.width);
        Result<QuantizedFrame> frame = quantize_frame(image.width, image.height, image.rgba);
        ASSERT_TRUE(frame) << what;
        // The palette holds three bytes per colour in use and is not padded to a power of two: 3
        // colours give 9 bytes, not 12.
        EXPECT_EQ(frame->palette.size(), std::min<size_t>(c.colours, c.width * c.height) * 3) << what;

        const DecodedGif gif = decode(encode({image}, 33));
        ASSERT_EQ(gif.frames, 1) << what;
        EXPECT_EQ(gif.width, int(c.width)) << what;
        EXPECT_EQ(gif.height, int(c.height)) << what;
        expect_same_rgb(gif.rgba[0], image, what);
    }
}

TEST(GifExactColours, EveryLengthOfCodeStreamEndsCleanly) {
    // The end code's width depends on how many codes came before; every
    // length up to a few code-width changes is tried.
    for (uint32_t length = 1; length <= 1500; ++length) {
        // One row of `length` pixels with one to five colours. Changing the colour count along
        // with the length varies how well the pixels compress, and so the number of codes.
        const Image image = random_frame(length, 1, 1 + length % 5, length);
        const DecodedGif gif = decode(encode({image}, 33, false));
        ASSERT_EQ(gif.frames, 1) << length;
        expect_same_rgb(gif.rgba[0], image, "length " + std::to_string(length));
    }
}

TEST(GifAnimation, RepeatsForeverWithEveryFrameAndItsDelay) {
    struct Case {
        uint32_t interval_ms;
        int decoded_delay_ms;  // the decoder gives hundredths times ten
    };
    for (const Case c : {Case{33, 30}, Case{16, 10}}) {
        std::vector<Image> frames;
        // The colour counts are 3, 63, 123, 183 and 243, so each frame needs a palette of its own
        // size. The last has only 200 pixels and so shows 200 colours.
        for (uint32_t i = 0; i < 5; ++i) frames.push_back(random_frame(20, 10, 3 + i * 60, i));
        const std::vector<uint8_t> bytes = encode(frames, c.interval_ms);

        // The repetition block follows the screen descriptor: NETSCAPE2.0,
        // sub-block 1, repeat count 0 (endless).
        const uint8_t loop[] = {0x21, 0xFF, 0x0B, 'N', 'E',  'T',  'S',  'C',  'A', 'P',
                                'E',  '2',  '.',  '0', 0x03, 0x01, 0x00, 0x00, 0x00};
        // The 6-byte signature and the 7-byte screen descriptor make 13 bytes. Finding the loop
        // block right there also means that no global colour table comes between.
        ASSERT_GT(bytes.size(), 13 + sizeof loop);
        EXPECT_EQ(std::memcmp(bytes.data(), "GIF89a", 6), 0);
        EXPECT_EQ(std::memcmp(bytes.data() + 13, loop, sizeof loop), 0);
        // 0x3B is the GIF trailer, which ends the file.
        EXPECT_EQ(bytes.back(), 0x3B);

        const DecodedGif gif = decode(bytes);
        ASSERT_EQ(gif.frames, 5);
        for (int i = 0; i < 5; ++i) {
            EXPECT_EQ(gif.delays_ms[i], c.decoded_delay_ms) << i;
            expect_same_rgb(gif.rgba[i], frames[i], "frame " + std::to_string(i));
        }
    }
}

TEST(GifAnimation, WithoutRepetitionThereIsNoLoopBlock) {
    const std::vector<uint8_t> bytes = encode({random_frame(4, 4, 2, 1)}, 33, false);
    ASSERT_GT(bytes.size(), 14u);
    EXPECT_EQ(bytes[13], 0x21);
    EXPECT_EQ(bytes[14], 0xF9) << "the frame's graphic control block comes first";
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()).find("NETSCAPE"), std::string::npos);
}

TEST(GifDelay, HundredthsRoundedDown) {
    // The GIF field has 16 bits, so 4000000000 ms, or 400000000 hundredths, must stop at 65535
    // instead of wrapping round.
    const std::pair<uint32_t, uint16_t> cases[] = {{33, 3}, {16, 1}, {0, 0},      {9, 0},
                                                   {10, 1}, {19, 1}, {1000, 100}, {4000000000u, 65535}};
    for (const auto& [ms, hundredths] : cases) EXPECT_EQ(gif_delay_hundredths(ms), hundredths) << ms;
}

// Mean absolute difference per channel between a decoded frame and the source.
double mean_error(const std::vector<uint8_t>& decoded, const Image& image) {
    double sum = 0;
    for (size_t p = 0; p < image.rgba.size(); p += 4) {
        for (int ch = 0; ch < 3; ++ch) sum += std::abs(int(decoded[p + ch]) - int(image.rgba[p + ch]));
    }
    // Bytes / 4 * 3 is the number of colour samples, with alpha left out.
    return sum / (image.rgba.size() / 4 * 3);
}

TEST(GifNeuQuant, FramesOfManyColoursGetA256ColourPaletteCloseToThem) {
    // A smooth two-way gradient: 65536 colours.
    Image gradient{256, 256, std::vector<uint8_t>(256 * 256 * 4)};
    for (uint32_t y = 0; y < 256; ++y) {
        for (uint32_t x = 0; x < 256; ++x) {
            uint8_t* p = &gradient.rgba[(y * 256 + x) * 4];
            p[0] = uint8_t(x);
            p[1] = uint8_t(y);
            p[2] = uint8_t(255 - x);
            p[3] = 255;
        }
    }
    // Screen-like content: four flat areas of distinct colours and a band
    // of noise that brings the count far beyond 256.
    Image blocks{200, 120, std::vector<uint8_t>(200 * 120 * 4)};
    const uint8_t flat[4][3] = {{230, 20, 20}, {20, 200, 40}, {30, 40, 220}, {250, 250, 250}};
    std::mt19937 random(5);
    for (uint32_t y = 0; y < 120; ++y) {
        for (uint32_t x = 0; x < 200; ++x) {
            uint8_t* p = &blocks.rgba[(y * 200 + x) * 4];
            // The bottom 20 rows give 4000 random pixels, which compete with the flat areas for
            // palette entries.
            if (y >= 100) {
                for (int ch = 0; ch < 3; ++ch) p[ch] = uint8_t(random());
            } else {
                // Each area is 100 pixels wide and 50 high: pixel (150, 60) gives 1 + 1 * 2 = 3,
                // the near-white one.
                std::memcpy(p, flat[(x / 100) + (y / 50) * 2], 3);
            }
            p[3] = 255;
        }
    }

    struct Case {
        const char* what;
        const Image& image;
        double max_mean_error;
    };
    // Case keeps a reference to its image, so gradient and blocks must outlive the loop.
    for (const Case& c : {Case{"gradient", gradient, 6.0}, Case{"blocks", blocks, 8.0}}) {
        Result<QuantizedFrame> frame = quantize_frame(c.image.width, c.image.height, c.image.rgba);
        ASSERT_TRUE(frame);
        EXPECT_EQ(frame->palette.size(), 256u * 3) << c.what;

        const DecodedGif gif = decode(encode({c.image}, 16));
        ASSERT_EQ(gif.frames, 1);
        const double error = mean_error(gif.rgba[0], c.image);
        EXPECT_LT(error, c.max_mean_error) << c.what;
        std::printf("%s: mean error %.2f per channel\n", c.what, error);
    }

    // The flat areas come back within a few levels of their colours.
    const DecodedGif gif = decode(encode({blocks}, 16));
    ASSERT_EQ(gif.frames, 1);
    for (uint32_t area = 0; area < 4; ++area) {
        // Samples the middle of each area, away from its borders: area 3 is read at x 150, y 75.
        const uint32_t x = (area % 2) * 100 + 50, y = (area / 2) * 50 + 25;
        const uint8_t* p = &gif.rgba[0][(y * 200 + x) * 4];
        for (int ch = 0; ch < 3; ++ch)
            EXPECT_NEAR(p[ch], flat[area][ch], 4) << "area " << area << " channel " << ch;
    }
}

TEST(GifNeuQuant, EverySearchKindLearnsTheSamePalette) {
    // Ties between neurons must go the same way in the vector searches as
    // in the plain one; a noisy frame gives plenty of them.
    for (uint32_t seed : {1u, 2u}) {
        // There are more colours than the 5917 pixels, so each pixel takes the next palette entry
        // and none is drawn twice.
        const Image noisy = random_frame(97, 61, 256 * 256, seed);
        const std::vector<uint8_t> plain = neuquant_palette(noisy.rgba, NeuQuantSearch::Plain);
        ASSERT_EQ(plain.size(), 256u * 3);
        for (NeuQuantSearch search : {NeuQuantSearch::Sse2, NeuQuantSearch::Avx2, NeuQuantSearch::Fastest}) {
            EXPECT_EQ(neuquant_palette(noisy.rgba, search), plain) << int(search);
        }
    }
}

TEST(GifQuantizing, FramesQuantisedOnOtherThreadsGiveTheSameFile) {
    std::vector<Image> frames;
    // Even frames have 2000 colours and must be reduced, odd ones have 100 and fit as they are, so
    // both kinds are quantised at the same time.
    for (uint32_t i = 0; i < 4; ++i) frames.push_back(random_frame(64, 48, i % 2 ? 100 : 2000, i));

    // Sized before any thread starts, so that no element moves and each thread writes only its own
    // slot.
    std::vector<QuantizedFrame> quantised(frames.size());
    std::vector<std::thread> workers;
    for (size_t i = 0; i < frames.size(); ++i) {
        // The index is captured by value because the loop changes it while the threads run.
        workers.emplace_back([&, i] {
            Result<QuantizedFrame> q = quantize_frame(frames[i].width, frames[i].height, frames[i].rgba);
            if (q) quantised[i] = std::move(q).value();
        });
    }
    // The joins must come before the slots are read; they make the threads' writes visible here.
    for (auto& worker : workers) worker.join();

    GifEncoder encoder;
    ASSERT_TRUE(encoder.set_repeat_forever());
    for (const auto& frame : quantised) ASSERT_TRUE(encoder.write_frame(frame, 33));
    Result<std::vector<uint8_t>> parallel = encoder.finish();
    ASSERT_TRUE(parallel);
    // The encode helper goes through add_frame, so this also shows that quantize_frame followed by
    // write_frame produces the same bytes.
    EXPECT_EQ(*parallel, encode(frames, 33));
}

TEST(GifErrors, RefusesWhatCannotBecomeAValidFile) {
    const Image small = random_frame(4, 4, 3, 1);

    // A 4x4 frame needs 64 bytes; 60 is one pixel short.
    EXPECT_FALSE(quantize_frame(4, 4, std::span(small.rgba).first(60)));
    EXPECT_FALSE(quantize_frame(0, 4, {}));
    // GIF stores widths and heights in 16 bits, so 65535 is the largest that fits.
    EXPECT_FALSE(quantize_frame(65536, 1, std::vector<uint8_t>(65536 * 4)));
    EXPECT_TRUE(quantize_frame(65535, 1, std::vector<uint8_t>(65535 * 4)));

    {
        GifEncoder encoder;
        EXPECT_FALSE(encoder.finish()) << "a GIF without frames";
    }
    {
        GifEncoder encoder;
        // This first frame fixes the size that later ones are measured against.
        ASSERT_TRUE(encoder.add_frame(4, 4, small.rgba, 33));
        EXPECT_FALSE(encoder.set_repeat_forever()) << "repetition after the first frame";
        const Image larger = random_frame(5, 4, 3, 2);
        EXPECT_FALSE(encoder.add_frame(5, 4, larger.rgba, 33)) << "a frame larger than the first";

        // Six palette bytes make two colours, so only the indices 0 and 1 are valid.
        QuantizedFrame beyond{2, 1, {1, 2, 3, 4, 5, 6}, {0, 2}};
        EXPECT_FALSE(encoder.write_frame(beyond, 33)) << "an index beyond the palette";
        QuantizedFrame no_palette{2, 1, {}, {0, 0}};
        EXPECT_FALSE(encoder.write_frame(no_palette, 33)) << "no palette";
        QuantizedFrame short_indices{2, 2, {1, 2, 3}, {0, 0}};
        EXPECT_FALSE(encoder.write_frame(short_indices, 33)) << "fewer indices than pixels";

        // The refused frames left nothing behind: the file holds one frame.
        Result<std::vector<uint8_t>> gif = encoder.finish();
        ASSERT_TRUE(gif);
        EXPECT_EQ(decode(*gif).frames, 1);
        EXPECT_FALSE(encoder.finish()) << "finished twice";
        EXPECT_FALSE(encoder.add_frame(4, 4, small.rgba, 33)) << "a frame after the end";
    }
}

}  // namespace
}  // namespace orv
