#include "gif/gif_encoder.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <string>

#if defined(__GNUC__) && defined(__x86_64__)
#define ORV_GIF_X86 1
#endif

namespace orv {

namespace {

constexpr uint32_t GIF_MAX_SIDE = 0xFFFF;
constexpr size_t MAX_PALETTE = 256;

uint32_t pack_rgb(const uint8_t* pixel) {
    return (uint32_t{pixel[0]} << 16) | (uint32_t{pixel[1]} << 8) | pixel[2];
}

// The frame's own colours, in order of first appearance, up to 256.
class ColourSet {
public:
    ColourSet() { keys_.fill(EMPTY); }

    // The colour's index, added when new; -1 when it would be colour 257.
    int find_or_add(uint32_t rgb) {
        size_t slot = (rgb * 2654435761u) >> 22;
        while (keys_[slot] != EMPTY) {
            if (keys_[slot] == rgb) return indices_[slot];
            slot = (slot + 1) & (SIZE - 1);
        }
        if (count_ == MAX_PALETTE) return -1;
        keys_[slot] = rgb;
        indices_[slot] = static_cast<uint8_t>(count_);
        colours_[count_] = rgb;
        return static_cast<int>(count_++);
    }
    size_t count() const { return count_; }
    uint32_t colour(size_t index) const { return colours_[index]; }

private:
    static constexpr size_t SIZE = 1024;           // 10 bits, four times the most kept
    static constexpr uint32_t EMPTY = 0xFFFFFFFF;  // no 24-bit colour
    std::array<uint32_t, SIZE> keys_{};
    std::array<uint8_t, SIZE> indices_{};
    std::array<uint32_t, MAX_PALETTE> colours_{};
    size_t count_ = 0;
};

// ---------------------------------------------------------------------------
// NeuQuant (A. Dekker, "Kohonen neural networks for optimal colour
// quantization", 1994): 256 neurons on a line learn the pixel colours; each
// presented pixel pulls its best neuron (chosen with a bias against neurons
// that win too often) and, with falling strength, that neuron's neighbours.
// Values are fixed point, as in the published algorithm.

class NeuQuant {
public:
    static constexpr int NET_SIZE = 256;

    NeuQuant(std::span<const uint8_t> rgba, NeuQuantSearch search)
        : rgba_(rgba), search_(pick_search(search)) {
        for (int i = 0; i < NET_SIZE; ++i) {
            const int start = (i << (NET_BIAS_SHIFT + 8)) / NET_SIZE;
            r_[i] = g_[i] = b_[i] = start;
            freq_[i] = INT_BIAS / NET_SIZE;
            bias_[i] = 0;
        }
    }

    std::vector<uint8_t> palette() {
        learn();
        std::vector<uint8_t> out(NET_SIZE * 3);
        for (int i = 0; i < NET_SIZE; ++i) {
            out[i * 3 + 0] = unbias(r_[i]);
            out[i * 3 + 1] = unbias(g_[i]);
            out[i * 3 + 2] = unbias(b_[i]);
        }
        return out;
    }

private:
    static constexpr int CYCLES = 100;        // learning cycles over the samples
    static constexpr int NET_BIAS_SHIFT = 4;  // colour values carry 4 fraction bits
    static constexpr int INT_BIAS_SHIFT = 16;
    static constexpr int INT_BIAS = 1 << INT_BIAS_SHIFT;
    static constexpr int GAMMA_SHIFT = 10;
    static constexpr int BETA_SHIFT = 10;
    static constexpr int BETA = INT_BIAS >> BETA_SHIFT;  // frequency gain, 1/1024
    static constexpr int BETA_GAMMA = INT_BIAS << (GAMMA_SHIFT - BETA_SHIFT);
    static constexpr int RADIUS_BIAS_SHIFT = 6;
    static constexpr int INIT_RADIUS = (NET_SIZE >> 3) << RADIUS_BIAS_SHIFT;
    static constexpr int MAX_RAD = INIT_RADIUS >> RADIUS_BIAS_SHIFT;
    static constexpr int RADIUS_DEC = 30;  // radius falls by 1/30 per cycle
    static constexpr int ALPHA_BIAS_SHIFT = 10;
    static constexpr int INIT_ALPHA = 1 << ALPHA_BIAS_SHIFT;
    static constexpr int ALPHA_DEC = 30;  // 30 + (sampling factor - 1) / 3
    static constexpr int RAD_BIAS_SHIFT = 8;
    static constexpr int RAD_BIAS = 1 << RAD_BIAS_SHIFT;
    static constexpr int ALPHA_RAD_BIAS = 1 << (ALPHA_BIAS_SHIFT + RAD_BIAS_SHIFT);
    static constexpr std::array<size_t, 4> PRIMES{499, 491, 487, 503};

    static uint8_t unbias(int value) {
        return static_cast<uint8_t>(
            std::clamp((value + (1 << (NET_BIAS_SHIFT - 1))) >> NET_BIAS_SHIFT, 0, 255));
    }

    // The biased winner for a colour; also moves every neuron's frequency
    // and bias, and rewards the unbiased winner. Ties go to the lowest index.
    int contest(int r, int g, int b) {
        Winners winners;
        switch (search_) {
#if defined(ORV_GIF_X86)
            case NeuQuantSearch::Avx2:
                winners = find_winners_avx2(r, g, b);
                break;
            case NeuQuantSearch::Sse2:
                winners = find_winners_sse2(r, g, b);
                break;
#endif
            default:
                winners = find_winners_scalar(r, g, b);
                break;
        }
        freq_[winners.best] += BETA;
        bias_[winners.best] -= BETA_GAMMA;
        return winners.best_biased;
    }

    struct Winners {
        int best = 0, best_biased = 0;
    };

    static NeuQuantSearch pick_search(NeuQuantSearch wanted) {
#if defined(ORV_GIF_X86)
        if (wanted == NeuQuantSearch::Fastest) {
            return has_avx2() ? NeuQuantSearch::Avx2 : NeuQuantSearch::Sse2;
        }
        if (wanted == NeuQuantSearch::Avx2 && !has_avx2()) return NeuQuantSearch::Plain;
        return wanted;
#else
        (void)wanted;
        return NeuQuantSearch::Plain;
#endif
    }

    Winners find_winners_scalar(int r, int g, int b) {
        Winners winners;
        int best_dist = std::numeric_limits<int>::max(), best_bias_dist = best_dist;
        for (int i = 0; i < NET_SIZE; ++i) {
            const int dist = std::abs(r_[i] - r) + std::abs(g_[i] - g) + std::abs(b_[i] - b);
            if (dist < best_dist) {
                best_dist = dist;
                winners.best = i;
            }
            const int bias_dist = dist - (bias_[i] >> (INT_BIAS_SHIFT - NET_BIAS_SHIFT));
            if (bias_dist < best_bias_dist) {
                best_bias_dist = bias_dist;
                winners.best_biased = i;
            }
            const int beta_freq = freq_[i] >> BETA_SHIFT;
            freq_[i] -= beta_freq;
            bias_[i] += beta_freq << GAMMA_SHIFT;
        }
        return winners;
    }

#if defined(ORV_GIF_X86)
    static bool has_avx2() {
        static const bool available = [] {
            __builtin_cpu_init();
            return __builtin_cpu_supports("avx2") != 0;
        }();
        return available;
    }

    // The same search LANES neurons at a time, written so that the compiler
    // turns the inner loop into vector code for the instruction set of its
    // caller: four lanes for SSE2, eight for AVX2. Each lane keeps the first
    // smallest value among its own neurons; the lanes are merged after, so
    // the result equals the scalar search.
    template <int LANES>
    [[gnu::always_inline]] inline Winners find_winners_in_lanes(int r, int g, int b) {
        alignas(32) int best_dist[LANES], best_bias_dist[LANES], best[LANES], best_bias[LANES], index[LANES];
        for (int lane = 0; lane < LANES; ++lane) {
            best_dist[lane] = best_bias_dist[lane] = std::numeric_limits<int>::max();
            best[lane] = best_bias[lane] = 0;
            index[lane] = lane;
        }
        for (int i = 0; i < NET_SIZE; i += LANES) {
            // Kept a loop, so that it becomes one vector step rather than
            // LANES scalar copies.
#pragma GCC unroll 1
            for (int lane = 0; lane < LANES; ++lane) {
                const int n = i + lane;
                const int bias = bias_[n], freq = freq_[n];
                const int dist = std::abs(r_[n] - r) + std::abs(g_[n] - g) + std::abs(b_[n] - b);
                const int bias_dist = dist - (bias >> (INT_BIAS_SHIFT - NET_BIAS_SHIFT));
                const int beta_freq = freq >> BETA_SHIFT;
                freq_[n] = freq - beta_freq;
                bias_[n] = bias + (beta_freq << GAMMA_SHIFT);
                const bool closer = dist < best_dist[lane];
                best_dist[lane] = closer ? dist : best_dist[lane];
                best[lane] = closer ? index[lane] : best[lane];
                const bool closer_biased = bias_dist < best_bias_dist[lane];
                best_bias_dist[lane] = closer_biased ? bias_dist : best_bias_dist[lane];
                best_bias[lane] = closer_biased ? index[lane] : best_bias[lane];
                index[lane] += LANES;
            }
        }
        Winners winners;
        winners.best = lowest_of_lanes(best_dist, best, LANES);
        winners.best_biased = lowest_of_lanes(best_bias_dist, best_bias, LANES);
        return winners;
    }

    static int lowest_of_lanes(const int* value, const int* index, int lanes) {
        int best = 0;
        for (int lane = 1; lane < lanes; ++lane) {
            if (value[lane] < value[best] || (value[lane] == value[best] && index[lane] < index[best])) {
                best = lane;
            }
        }
        return index[best];
    }

    Winners find_winners_sse2(int r, int g, int b) {
        return find_winners_in_lanes<4>(r, g, b);
    }
    __attribute__((target("avx2"))) Winners find_winners_avx2(int r, int g, int b) {
        return find_winners_in_lanes<8>(r, g, b);
    }
#endif

    void alter_single(int alpha, int i, int r, int g, int b) {
        r_[i] -= (alpha * (r_[i] - r)) / INIT_ALPHA;
        g_[i] -= (alpha * (g_[i] - g)) / INIT_ALPHA;
        b_[i] -= (alpha * (b_[i] - b)) / INIT_ALPHA;
    }

    // Pulls the neighbours within `rad` of neuron i (not i itself) towards
    // the colour, each by its distance's strength. One forward pass over a
    // table that is symmetric around i (zero at i), so it vectorises.
    void alter_neighbours(int rad, int i, int r, int g, int b) {
        const int lo = std::max(i - rad + 1, 0);
        const int hi = std::min(i + rad, NET_SIZE);
        const int offset = MAX_RAD - i;
        for (int j = lo; j < hi; ++j) {
            const int a = neighbour_power_[j + offset];
            r_[j] -= (a * (r_[j] - r)) / ALPHA_RAD_BIAS;
            g_[j] -= (a * (g_[j] - g)) / ALPHA_RAD_BIAS;
            b_[j] -= (a * (b_[j] - b)) / ALPHA_RAD_BIAS;
        }
    }

    void set_rad_power(int alpha, int rad) {
        neighbour_power_.fill(0);
        for (int d = 1; d < rad; ++d) {
            const int power = alpha * (((rad * rad - d * d) * RAD_BIAS) / (rad * rad));
            neighbour_power_[MAX_RAD + d] = power;
            neighbour_power_[MAX_RAD - d] = power;
        }
    }

    static int radius_to_rad(int radius) {
        const int rad = radius >> RADIUS_BIAS_SHIFT;
        return rad <= 1 ? 0 : rad;
    }

    void learn() {
        const size_t pixels = rgba_.size() / 4;
        if (pixels == 0) return;
        // Sampling factor 1: every pixel once, visited in a stride that is
        // prime to the count so the whole frame is covered in a scattered
        // order (a small frame is taken in order).
        size_t step = 1;
        if (pixels >= PRIMES[3]) {
            step = PRIMES[3];
            for (size_t prime : PRIMES) {
                if (pixels % prime != 0) {
                    step = prime;
                    break;
                }
            }
        }
        const size_t delta = std::max<size_t>(pixels / CYCLES, 1);

        int alpha = INIT_ALPHA;
        int radius = INIT_RADIUS;
        int rad = radius_to_rad(radius);
        set_rad_power(alpha, rad);

        size_t position = 0;
        for (size_t n = 1; n <= pixels; ++n) {
            const uint8_t* pixel = rgba_.data() + position * 4;
            const int r = pixel[0] << NET_BIAS_SHIFT;
            const int g = pixel[1] << NET_BIAS_SHIFT;
            const int b = pixel[2] << NET_BIAS_SHIFT;
            const int winner = contest(r, g, b);
            alter_single(alpha, winner, r, g, b);
            if (rad) alter_neighbours(rad, winner, r, g, b);

            position += step;
            if (position >= pixels) position -= pixels;
            if (n % delta == 0) {
                alpha -= alpha / ALPHA_DEC;
                radius -= radius / RADIUS_DEC;
                rad = radius_to_rad(radius);
                set_rad_power(alpha, rad);
            }
        }
    }

    std::span<const uint8_t> rgba_;
    NeuQuantSearch search_;
    alignas(32) std::array<int, NET_SIZE> r_{}, g_{}, b_{};
    alignas(32) std::array<int, NET_SIZE> freq_{}, bias_{};
    // Strength by offset from the winner, MAX_RAD at the winner itself.
    std::array<int, 2 * MAX_RAD + 1> neighbour_power_{};
};

// Maps colours to their nearest palette entry (squared RGB distance). The
// entries are searched outwards from the colour's green value in green
// order, stopping once green alone is farther than the best found; recent
// answers are remembered, as screen content repeats a few colours a lot.
class NearestColour {
public:
    explicit NearestColour(const std::vector<uint8_t>& palette) {
        const size_t count = palette.size() / 3;
        for (size_t i = 0; i < count; ++i) {
            entries_.push_back(
                {palette[i * 3], palette[i * 3 + 1], palette[i * 3 + 2], static_cast<uint8_t>(i)});
        }
        std::stable_sort(entries_.begin(), entries_.end(),
                         [](const Entry& a, const Entry& b) { return a.g < b.g; });
        size_t position = 0;
        for (int green = 0; green < 256; ++green) {
            while (position < entries_.size() && entries_[position].g < green) ++position;
            first_at_green_[green] = static_cast<uint16_t>(position);
        }
        keys_.assign(CACHE_SIZE, EMPTY);
        values_.assign(CACHE_SIZE, 0);
    }

    uint8_t operator()(uint32_t rgb) {
        const size_t slot = (rgb * 2654435761u) >> (32 - CACHE_BITS);
        if (keys_[slot] == rgb) return values_[slot];
        const int r = static_cast<int>(rgb >> 16), g = static_cast<int>((rgb >> 8) & 0xFF),
                  b = static_cast<int>(rgb & 0xFF);
        int best_dist = std::numeric_limits<int>::max();
        uint8_t best = 0;
        const auto consider = [&](const Entry& e) {
            const int dr = e.r - r, dg = e.g - g, db = e.b - b;
            const int dist = dr * dr + dg * dg + db * db;
            if (dist < best_dist) {
                best_dist = dist;
                best = e.index;
            }
        };
        const size_t start = first_at_green_[g];
        for (size_t i = start; i < entries_.size(); ++i) {
            const int dg = entries_[i].g - g;
            if (dg * dg >= best_dist) break;
            consider(entries_[i]);
        }
        for (size_t i = start; i-- > 0;) {
            const int dg = g - entries_[i].g;
            if (dg * dg >= best_dist) break;
            consider(entries_[i]);
        }
        keys_[slot] = rgb;
        values_[slot] = best;
        return best;
    }

private:
    struct Entry {
        uint8_t r, g, b, index;
    };
    static constexpr int CACHE_BITS = 16;
    static constexpr size_t CACHE_SIZE = size_t{1} << CACHE_BITS;
    static constexpr uint32_t EMPTY = 0xFFFFFFFF;
    std::vector<Entry> entries_;
    std::array<uint16_t, 256> first_at_green_{};
    std::vector<uint32_t> keys_;
    std::vector<uint8_t> values_;
};

// ---------------------------------------------------------------------------
// LZW coding of the index stream, variable code width up to 12 bits, packed
// least significant bit first into data sub-blocks of at most 255 bytes.

class SubBlockWriter {
public:
    explicit SubBlockWriter(std::vector<uint8_t>& out) : out_(out) {}

    void put(uint32_t code, int width) {
        bits_ |= code << count_;
        count_ += width;
        while (count_ >= 8) {
            byte(static_cast<uint8_t>(bits_));
            bits_ >>= 8;
            count_ -= 8;
        }
    }

    // Flushes the last bits and writes the block terminator.
    void finish() {
        if (count_ > 0) byte(static_cast<uint8_t>(bits_));
        flush();
        out_.push_back(0);
    }

private:
    void byte(uint8_t value) {
        block_[length_++] = value;
        if (length_ == block_.size()) flush();
    }
    void flush() {
        if (length_ == 0) return;
        out_.push_back(static_cast<uint8_t>(length_));
        out_.insert(out_.end(), block_.begin(), block_.begin() + length_);
        length_ = 0;
    }

    std::vector<uint8_t>& out_;
    std::array<uint8_t, 255> block_{};
    size_t length_ = 0;
    uint32_t bits_ = 0;
    int count_ = 0;
};

class LzwTable {
public:
    LzwTable() { clear(); }
    void clear() { std::fill(keys_.begin(), keys_.end(), EMPTY); }

    // The code of the string `prefix` + `index`, or -1.
    int find(uint32_t key, size_t& slot) const {
        slot = (key * 2654435761u) >> (32 - BITS);
        while (keys_[slot] != EMPTY) {
            if (keys_[slot] == key) return codes_[slot];
            slot = (slot + 1) & (SIZE - 1);
        }
        return -1;
    }
    void add(size_t slot, uint32_t key, uint16_t code) {
        keys_[slot] = key;
        codes_[slot] = code;
    }

private:
    static constexpr int BITS = 13;  // 8192 slots for at most 4096 codes
    static constexpr size_t SIZE = size_t{1} << BITS;
    static constexpr uint32_t EMPTY = 0xFFFFFFFF;
    std::array<uint32_t, SIZE> keys_{};
    std::array<uint16_t, SIZE> codes_{};
};

constexpr int LZW_MAX_CODES = 4096;
constexpr int LZW_MAX_WIDTH = 12;

void write_lzw(std::vector<uint8_t>& out, int min_code_size, std::span<const uint8_t> indices) {
    out.push_back(static_cast<uint8_t>(min_code_size));
    SubBlockWriter writer(out);
    auto table = std::make_unique<LzwTable>();

    const int clear_code = 1 << min_code_size;
    const int end_code = clear_code + 1;
    int next_code = clear_code + 2;
    int width = min_code_size + 1;

    writer.put(clear_code, width);
    int prefix = indices[0];
    for (size_t i = 1; i < indices.size(); ++i) {
        const uint32_t key = (static_cast<uint32_t>(prefix) << 8) | indices[i];
        size_t slot = 0;
        const int code = table->find(key, slot);
        if (code >= 0) {
            prefix = code;
            continue;
        }
        writer.put(prefix, width);
        table->add(slot, key, static_cast<uint16_t>(next_code++));
        if (next_code == LZW_MAX_CODES) {
            // The table is full: start over. The decoder is one entry behind
            // and reads this clear code at the full 12 bits.
            writer.put(clear_code, width);
            table->clear();
            next_code = clear_code + 2;
            width = min_code_size + 1;
        } else if (next_code > (1 << width)) {
            ++width;
        }
        prefix = indices[i];
    }
    writer.put(prefix, width);
    // The decoder adds the entry for the last code before it reads the end
    // code, and widens its codes when that entry reaches a power of two.
    if (next_code == (1 << width) && width < LZW_MAX_WIDTH) ++width;
    writer.put(end_code, width);
    writer.finish();
}

void put_u16(std::vector<uint8_t>& out, uint32_t value) {
    out.push_back(static_cast<uint8_t>(value));
    out.push_back(static_cast<uint8_t>(value >> 8));
}

Status check_frame_size(uint32_t width, uint32_t height) {
    if (width == 0 || height == 0) return AppError("The frame has no pixels");
    if (width > GIF_MAX_SIDE || height > GIF_MAX_SIDE) {
        return AppError("The frame of " + std::to_string(width) + " by " + std::to_string(height) +
                        " pixels is too large for a GIF");
    }
    return {};
}

}  // namespace

std::vector<uint8_t> neuquant_palette(std::span<const uint8_t> rgba, NeuQuantSearch search) {
    auto network = std::make_unique<NeuQuant>(rgba, search);
    return network->palette();
}

Result<QuantizedFrame> quantize_frame(uint32_t width, uint32_t height, std::span<const uint8_t> rgba) {
    if (Status size = check_frame_size(width, height); !size) return std::move(size).error();
    const size_t pixels = size_t{width} * height;
    if (rgba.size() != pixels * 4) {
        return AppError("The frame holds " + std::to_string(rgba.size()) + " bytes, not the " +
                        std::to_string(pixels * 4) + " of " + std::to_string(width) + " by " +
                        std::to_string(height) + " RGBA pixels");
    }

    QuantizedFrame frame;
    frame.width = width;
    frame.height = height;
    frame.indices.resize(pixels);

    auto colours = std::make_unique<ColourSet>();
    bool exact = true;
    for (size_t i = 0; i < pixels; ++i) {
        const int index = colours->find_or_add(pack_rgb(rgba.data() + i * 4));
        if (index < 0) {
            exact = false;
            break;
        }
        frame.indices[i] = static_cast<uint8_t>(index);
    }

    if (exact) {
        frame.palette.reserve(colours->count() * 3);
        for (size_t i = 0; i < colours->count(); ++i) {
            const uint32_t rgb = colours->colour(i);
            frame.palette.push_back(static_cast<uint8_t>(rgb >> 16));
            frame.palette.push_back(static_cast<uint8_t>(rgb >> 8));
            frame.palette.push_back(static_cast<uint8_t>(rgb));
        }
        return frame;
    }

    frame.palette = neuquant_palette(rgba);
    NearestColour nearest(frame.palette);
    for (size_t i = 0; i < pixels; ++i) frame.indices[i] = nearest(pack_rgb(rgba.data() + i * 4));
    return frame;
}

uint16_t gif_delay_hundredths(uint32_t interval_ms) {
    return static_cast<uint16_t>(std::min<uint32_t>(interval_ms / 10, 0xFFFF));
}

Status GifEncoder::set_repeat_forever() {
    if (finished_) return AppError("The GIF is already finished");
    if (started_) return AppError("The repetition must be set before the first frame");
    repeat_forever_ = true;
    return {};
}

Status GifEncoder::write_frame(const QuantizedFrame& frame, uint32_t delay_ms) {
    if (finished_) return AppError("The GIF is already finished");
    if (Status size = check_frame_size(frame.width, frame.height); !size) return size;
    const size_t pixels = size_t{frame.width} * frame.height;
    const size_t entries = frame.palette.size() / 3;
    if (frame.indices.size() != pixels) return AppError("The frame's indices do not match its size");
    if (entries == 0 || entries > MAX_PALETTE || frame.palette.size() % 3 != 0) {
        return AppError("The frame's palette must hold 1 to 256 colours");
    }
    const uint8_t highest = *std::max_element(frame.indices.begin(), frame.indices.end());
    if (highest >= entries) return AppError("The frame uses a colour beyond its palette");

    if (!started_) {
        screen_width_ = static_cast<uint16_t>(frame.width);
        screen_height_ = static_cast<uint16_t>(frame.height);
        static constexpr char SIGNATURE[] = "GIF89a";
        out_.insert(out_.end(), SIGNATURE, SIGNATURE + 6);
        put_u16(out_, screen_width_);
        put_u16(out_, screen_height_);
        out_.push_back(0x70);  // no global colour table, 8-bit colour resolution
        out_.push_back(0);     // background colour index
        out_.push_back(0);     // no aspect ratio given
        if (repeat_forever_) {
            static constexpr uint8_t LOOP[] = {
                0x21, 0xFF, 0x0B, 'N', 'E',  'T',  'S',  'C',  'A', 'P',
                'E',  '2',  '.',  '0', 0x03, 0x01, 0x00, 0x00, 0x00};  // repeat count 0: forever
            out_.insert(out_.end(), std::begin(LOOP), std::end(LOOP));
        }
        started_ = true;
    } else if (frame.width > screen_width_ || frame.height > screen_height_) {
        return AppError("The frame is larger than the GIF's first frame");
    }

    // Graphic control: leave the frame in place, no transparency, the delay.
    out_.insert(out_.end(), {0x21, 0xF9, 0x04, 0x04});
    put_u16(out_, gif_delay_hundredths(delay_ms));
    out_.insert(out_.end(), {0x00, 0x00});

    int table_bits = 1;
    while ((size_t{1} << table_bits) < entries) ++table_bits;
    out_.push_back(0x2C);
    put_u16(out_, 0);
    put_u16(out_, 0);
    put_u16(out_, frame.width);
    put_u16(out_, frame.height);
    out_.push_back(static_cast<uint8_t>(0x80 | (table_bits - 1)));  // local colour table
    out_.insert(out_.end(), frame.palette.begin(), frame.palette.end());
    out_.insert(out_.end(), ((size_t{1} << table_bits) - entries) * 3, 0);

    write_lzw(out_, std::max(2, table_bits), frame.indices);
    return {};
}

Status GifEncoder::add_frame(uint32_t width, uint32_t height, std::span<const uint8_t> rgba,
                             uint32_t delay_ms) {
    Result<QuantizedFrame> frame = quantize_frame(width, height, rgba);
    if (!frame) return std::move(frame).error();
    return write_frame(*frame, delay_ms);
}

Result<std::vector<uint8_t>> GifEncoder::finish() {
    if (finished_) return AppError("The GIF is already finished");
    if (!started_) return AppError("The GIF has no frames");
    finished_ = true;
    out_.push_back(0x3B);
    return std::move(out_);
}

}  // namespace orv
