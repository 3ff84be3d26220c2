// The lossless PNG optimiser. It decodes the image, works out the smallest
// exact representations (16-bit samples that are really 8-bit, an alpha
// channel that is all opaque, grey pixels, few colours as a palette, low bit
// depths), filters each with four row strategies, ranks them by a quick trial
// compression and recompresses the best at libdeflate's level 11. The pixels
// that a decoder gets back never change.
#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstring>
#include <functional>
#include <thread>

#include "png/png.h"

namespace orv {
namespace png_detail {
namespace {

constexpr int FINAL_LEVEL = 11;
constexpr int TRIAL_LEVEL = 5;
// How many of the best trial results get the slow final compression.
constexpr size_t FINALISTS = 2;
// Below this many filtered bytes a candidate goes straight to the final level.
constexpr size_t SMALL_IMAGE_BYTES = 256 * 1024;

enum class Strategy { None, Sub, Entropy, Bigrams };
constexpr Strategy STRATEGIES[] = {Strategy::None, Strategy::Sub, Strategy::Entropy, Strategy::Bigrams};

// One exact representation of the image: header, palette and the unfiltered rows.
struct Representation {
    Header header;
    std::vector<uint8_t> plte, trns;
    std::vector<uint8_t> rows;  // height × stride bytes
    size_t stride = 0;
};

uint32_t pack(const uint8_t* p) {
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

// Up to 256 distinct colours with their counts, in first-seen order;
// nullopt-like empty result with `too_many` set when there are more.
struct ColourTable {
    bool too_many = false;
    std::vector<uint32_t> colours;
    std::vector<uint64_t> counts;
    // Open addressing over 1024 slots: key + 1 (0 = empty) and index.
    std::array<uint64_t, 1024> keys{};
    std::array<uint16_t, 1024> slots{};

    static size_t hash(uint32_t c) { return (c * 2654435761u) >> 22; }
    int find(uint32_t c) const {
        for (size_t s = hash(c);; s = (s + 1) & 1023) {
            if (keys[s] == 0) return -1;
            if (keys[s] == uint64_t{c} + 1) return slots[s];
        }
    }
    bool add(uint32_t c) {
        size_t s = hash(c);
        for (;; s = (s + 1) & 1023) {
            if (keys[s] == 0) break;
            if (keys[s] == uint64_t{c} + 1) {
                ++counts[slots[s]];
                return true;
            }
        }
        if (colours.size() == 256) return false;
        keys[s] = uint64_t{c} + 1;
        slots[s] = static_cast<uint16_t>(colours.size());
        colours.push_back(c);
        counts.push_back(1);
        return true;
    }
};

ColourTable count_colours(const std::vector<uint8_t>& rgba) {
    ColourTable table;
    uint32_t last = 0;
    bool have_last = false;
    uint64_t run = 0;
    for (size_t i = 0; i < rgba.size(); i += 4) {
        const uint32_t c = pack(&rgba[i]);
        if (have_last && c == last) {
            ++run;
            continue;
        }
        if (have_last) table.counts[table.find(last)] += run;
        if (!table.add(c)) {
            table.too_many = true;
            return table;
        }
        last = c;
        have_last = true;
        run = 0;
    }
    if (have_last) table.counts[table.find(last)] += run;
    return table;
}

// Packs samples of `depth` bits (1, 2, 4 or 8) into a row, most significant first.
void pack_row(const uint8_t* values, size_t count, unsigned depth, uint8_t* out) {
    if (depth == 8) {
        std::memcpy(out, values, count);
        return;
    }
    const unsigned per_byte = 8 / depth;
    for (size_t i = 0; i < count; i += per_byte) {
        uint8_t byte = 0;
        for (unsigned k = 0; k < per_byte; ++k) {
            byte = static_cast<uint8_t>(byte << depth);
            if (i + k < count) byte |= values[i + k];
        }
        out[i / per_byte] = byte;
    }
}

unsigned depth_for_count(size_t count) {
    return count <= 2 ? 1 : count <= 4 ? 2 : count <= 16 ? 4 : 8;
}

Representation palette_representation(const DecodedImage& image, const std::vector<uint32_t>& order,
                                      unsigned depth) {
    Representation rep;
    rep.header = Header{image.width, image.height, static_cast<uint8_t>(depth), ColorType::Indexed, false};
    size_t trns_length = 0;
    for (size_t i = 0; i < order.size(); ++i) {
        rep.plte.push_back(static_cast<uint8_t>(order[i]));
        rep.plte.push_back(static_cast<uint8_t>(order[i] >> 8));
        rep.plte.push_back(static_cast<uint8_t>(order[i] >> 16));
        if (order[i] >> 24 != 0xFF) trns_length = i + 1;
    }
    for (size_t i = 0; i < trns_length; ++i) rep.trns.push_back(static_cast<uint8_t>(order[i] >> 24));

    ColourTable index;
    for (uint32_t c : order) index.add(c);
    rep.stride = static_cast<size_t>(row_bytes(image.width, rep.header));
    rep.rows.resize(rep.stride * image.height);
    std::vector<uint8_t> indices(image.width);
    for (uint32_t y = 0; y < image.height; ++y) {
        const uint8_t* src = image.rgba8.data() + size_t{y} * image.width * 4;
        uint32_t last = ~0u;
        uint8_t last_index = 0;
        for (uint32_t x = 0; x < image.width; ++x) {
            const uint32_t c = pack(src + size_t{x} * 4);
            if (c != last) {
                last = c;
                last_index = static_cast<uint8_t>(index.find(c));
            }
            indices[x] = last_index;
        }
        pack_row(indices.data(), image.width, depth, rep.rows.data() + size_t{y} * rep.stride);
    }
    return rep;
}

// The smallest grey bit depth that holds every grey value exactly.
unsigned grey_depth(const std::vector<uint8_t>& rgba) {
    bool fits[3] = {true, true, true};  // depths 1, 2, 4
    constexpr unsigned steps[3] = {255, 85, 17};
    for (size_t i = 0; i < rgba.size(); i += 4) {
        const uint8_t v = rgba[i];
        for (int d = 0; d < 3; ++d)
            if (fits[d] && v % steps[d] != 0) fits[d] = false;
        if (!fits[2]) return 8;
    }
    return fits[0] ? 1 : fits[1] ? 2 : 4;
}

Representation grey_representation(const DecodedImage& image, bool opaque, unsigned depth) {
    Representation rep;
    const unsigned step = depth == 8 ? 1 : 255 / ((1u << depth) - 1);
    rep.header = Header{image.width, image.height, static_cast<uint8_t>(depth),
                        opaque ? ColorType::Grey : ColorType::GreyAlpha, false};
    rep.stride = static_cast<size_t>(row_bytes(image.width, rep.header));
    rep.rows.resize(rep.stride * image.height);
    std::vector<uint8_t> values(size_t{image.width} * 2);
    for (uint32_t y = 0; y < image.height; ++y) {
        const uint8_t* src = image.rgba8.data() + size_t{y} * image.width * 4;
        uint8_t* dest = rep.rows.data() + size_t{y} * rep.stride;
        if (opaque) {
            for (uint32_t x = 0; x < image.width; ++x)
                values[x] = static_cast<uint8_t>(src[size_t{x} * 4] / step);
            pack_row(values.data(), image.width, depth, dest);
        } else {
            for (uint32_t x = 0; x < image.width; ++x) {
                dest[2 * size_t{x}] = src[size_t{x} * 4];
                dest[2 * size_t{x} + 1] = src[size_t{x} * 4 + 3];
            }
        }
    }
    return rep;
}

// 8-bit true colour, or 16-bit samples of any kind, from the decoded pixels.
Representation sample_representation(const DecodedImage& image, bool grey, bool opaque) {
    Representation rep;
    const bool wide = image.sixteen_bit;
    const ColorType type = grey ? (opaque ? ColorType::Grey : ColorType::GreyAlpha)
                                : (opaque ? ColorType::Rgb : ColorType::Rgba);
    rep.header = Header{image.width, image.height, static_cast<uint8_t>(wide ? 16 : 8), type, false};
    rep.stride = static_cast<size_t>(row_bytes(image.width, rep.header));
    rep.rows.resize(rep.stride * image.height);
    static constexpr unsigned GREY[] = {0}, GREY_ALPHA[] = {0, 3}, RGB[] = {0, 1, 2}, RGBA[] = {0, 1, 2, 3};
    std::span<const unsigned> picks =
        grey ? (opaque ? std::span<const unsigned>(GREY) : std::span<const unsigned>(GREY_ALPHA))
             : (opaque ? std::span<const unsigned>(RGB) : std::span<const unsigned>(RGBA));
    uint8_t* out = rep.rows.data();
    const size_t pixels = size_t{image.width} * image.height;
    for (size_t i = 0; i < pixels; ++i) {
        for (unsigned c : picks) {
            if (wide) {
                const uint16_t v = image.rgba16[i * 4 + c];
                *out++ = static_cast<uint8_t>(v >> 8);
                *out++ = static_cast<uint8_t>(v);
            } else {
                *out++ = image.rgba8[i * 4 + c];
            }
        }
    }
    return rep;
}

// The Shannon entropy of a row in bits, up to the constant L·log2(L):
// -sum n·log2(n) over the byte counts n, from a table of n·log2(n).
double row_entropy(const uint8_t* data, size_t length, const std::vector<double>& n_log_n) {
    uint32_t histogram[256] = {};
    for (size_t i = 0; i < length; ++i) ++histogram[data[i]];
    double sum = 0;
    for (uint32_t n : histogram) sum += n_log_n[n];
    return -sum;
}

// Filters rows [first, last) by the strategy into out, which holds the whole
// image's filtered rows, each behind its filter byte. Rows depend only on
// the unfiltered rows, so bands of rows can be filtered on several threads.
void apply_strategy(const Representation& rep, Strategy strategy, uint32_t first, uint32_t last,
                    uint8_t* out) {
    const size_t stride = rep.stride;
    const unsigned distance = filter_distance(rep.header);
    const std::vector<uint8_t> zero(stride, 0);
    std::vector<uint8_t> trial(stride);
    std::vector<uint8_t> pair_seen;
    std::vector<uint16_t> pairs_touched;
    if (strategy == Strategy::Bigrams) pair_seen.assign(65536, 0);
    std::vector<double> n_log_n;
    if (strategy == Strategy::Entropy) {
        n_log_n.resize(stride + 1);
        for (size_t n = 1; n <= stride; ++n) n_log_n[n] = double(n) * std::log2(double(n));
    }
    for (uint32_t y = first; y < last; ++y) {
        const uint8_t* row = rep.rows.data() + size_t{y} * stride;
        const uint8_t* prior = y == 0 ? zero.data() : row - stride;
        uint8_t* dest = out + size_t{y} * (stride + 1);
        if (strategy == Strategy::None || strategy == Strategy::Sub) {
            const uint8_t type = strategy == Strategy::None ? 0 : 1;
            dest[0] = type;
            filter_row(type, row, prior, stride, distance, dest + 1);
            continue;
        }
        double best = 0;
        for (uint8_t type = 0; type < 5; ++type) {
            filter_row(type, row, prior, stride, distance, trial.data());
            double score;
            if (strategy == Strategy::Entropy) {
                score = row_entropy(trial.data(), stride, n_log_n);
            } else {
                size_t distinct = 0;
                for (size_t i = 1; i < stride; ++i) {
                    const uint16_t pair = static_cast<uint16_t>(trial[i - 1] << 8 | trial[i]);
                    if (!pair_seen[pair]) {
                        pair_seen[pair] = 1;
                        pairs_touched.push_back(pair);
                        ++distinct;
                    }
                }
                for (uint16_t p : pairs_touched) pair_seen[p] = 0;
                pairs_touched.clear();
                score = static_cast<double>(distinct);
            }
            if (type == 0 || score < best) {
                best = score;
                dest[0] = type;
                std::memcpy(dest + 1, trial.data(), stride);
            }
        }
    }
}

std::vector<Representation> representations(const DecodedImage& image) {
    std::vector<Representation> reps;
    if (image.sixteen_bit) {
        bool opaque = true, grey = true;
        for (size_t i = 0; i < image.rgba16.size(); i += 4) {
            const uint16_t* p = &image.rgba16[i];
            opaque &= p[3] == 0xFFFF;
            grey &= p[0] == p[1] && p[1] == p[2];
        }
        reps.push_back(sample_representation(image, grey && !image.has_icc_profile_for_colour, opaque));
        return reps;
    }
    bool opaque = true, grey = true;
    for (size_t i = 0; i < image.rgba8.size(); i += 4) {
        const uint8_t* p = &image.rgba8[i];
        opaque &= p[3] == 0xFF;
        grey &= p[0] == p[1] && p[1] == p[2];
    }
    grey &= !image.has_icc_profile_for_colour;

    const ColourTable table = count_colours(image.rgba8);
    if (!table.too_many) {
        // Transparent entries first, so that tRNS stays short; within that by
        // frequency, and as a second order by brightness.
        std::vector<size_t> by_count(table.colours.size());
        for (size_t i = 0; i < by_count.size(); ++i) by_count[i] = i;
        auto opaque_entry = [&](size_t i) { return table.colours[i] >> 24 == 0xFF; };
        std::stable_sort(by_count.begin(), by_count.end(), [&](size_t a, size_t b) {
            if (opaque_entry(a) != opaque_entry(b)) return !opaque_entry(a);
            return table.counts[a] > table.counts[b];
        });
        std::vector<uint32_t> order;
        for (size_t i : by_count) order.push_back(table.colours[i]);
        // Packed low bit depths usually win, but filters work on whole
        // bytes, so one byte per index is tried as well.
        const unsigned depth = depth_for_count(order.size());
        reps.push_back(palette_representation(image, order, depth));
        if (depth < 8) reps.push_back(palette_representation(image, order, 8));

        auto luma = [](uint32_t c) {
            return 299 * (c & 0xFF) + 587 * (c >> 8 & 0xFF) + 114 * (c >> 16 & 0xFF);
        };
        std::vector<uint32_t> bright = order;
        std::stable_sort(bright.begin(), bright.end(), [&](uint32_t a, uint32_t b) {
            if ((a >> 24 == 0xFF) != (b >> 24 == 0xFF)) return a >> 24 != 0xFF;
            return luma(a) < luma(b);
        });
        reps.push_back(palette_representation(image, bright, depth));

        // The input's own order, without unused or repeated entries: a
        // quantiser's order often compresses best.
        if (!image.source_palette.empty()) {
            std::vector<uint32_t> source;
            ColourTable seen;
            for (uint32_t c : image.source_palette)
                if (table.find(c) >= 0 && seen.find(c) < 0 && seen.add(c)) source.push_back(c);
            if (source.size() == table.colours.size())
                reps.push_back(palette_representation(image, source, depth));
        }
    }
    if (grey) {
        const unsigned depth = opaque ? grey_depth(image.rgba8) : 8;
        reps.push_back(grey_representation(image, opaque, depth));
        if (depth < 8) reps.push_back(grey_representation(image, opaque, 8));
    }
    // True colour when nothing smaller fits, and for small images, where a
    // palette's own bytes can outweigh what it saves.
    const size_t pixels = size_t{image.width} * image.height;
    if (reps.empty() || (!grey && pixels <= 16 * table.colours.size()))
        reps.push_back(sample_representation(image, false, opaque));
    return reps;
}

std::vector<uint8_t> optimize(std::span<const uint8_t> input) {
    auto decoded = decode_png(input);
    if (!decoded) return {};
    DecodedImage& image = *decoded;

    // 16-bit samples whose two bytes are equal are exactly the 8-bit values.
    if (image.sixteen_bit && std::all_of(image.rgba16.begin(), image.rgba16.end(),
                                         [](uint16_t v) { return (v >> 8) == (v & 0xFF); })) {
        image.rgba8.resize(image.rgba16.size());
        for (size_t i = 0; i < image.rgba16.size(); ++i)
            image.rgba8[i] = static_cast<uint8_t>(image.rgba16[i]);
        image.rgba16 = {};
        image.sixteen_bit = false;
    }

    const std::vector<Representation> reps = representations(image);
    struct Job {
        size_t rep;
        Strategy strategy;
        std::vector<uint8_t> filtered;
        size_t trial_size = SIZE_MAX;
        std::vector<uint8_t> stream;
    };
    std::vector<Job> jobs;
    for (size_t r = 0; r < reps.size(); ++r)
        for (Strategy s : STRATEGIES) jobs.push_back(Job{r, s, {}, SIZE_MAX, {}});

    const uint32_t height = image.height;
    const bool small = (reps[0].stride + 1) * height <= SMALL_IMAGE_BYTES;
    if (small) {
        parallel_for(jobs.size(), [&](size_t i) {
            Job& job = jobs[i];
            const Representation& rep = reps[job.rep];
            job.filtered.resize((rep.stride + 1) * height);
            apply_strategy(rep, job.strategy, 0, height, job.filtered.data());
            auto stream = zlib_compress(job.filtered, FINAL_LEVEL);
            if (!stream) return;
            job.trial_size = stream->size();
            job.stream = std::move(*stream);
        });
    } else {
        // Bands of rows, filtered and trial-compressed apart: the sum of the
        // bands' sizes ranks the candidates well enough.
        const size_t threads = std::max(1u, std::thread::hardware_concurrency());
        const uint32_t bands = static_cast<uint32_t>(std::clamp<size_t>(
            (2 * threads + jobs.size() - 1) / jobs.size(), 1, std::max<uint32_t>(1, height / 16)));
        std::vector<size_t> band_sizes(jobs.size() * bands, SIZE_MAX);
        for (Job& job : jobs) job.filtered.resize((reps[job.rep].stride + 1) * height);
        parallel_for(jobs.size() * bands, [&](size_t task) {
            Job& job = jobs[task / bands];
            const uint32_t band = static_cast<uint32_t>(task % bands);
            const uint32_t first = static_cast<uint32_t>(uint64_t{height} * band / bands);
            const uint32_t last = static_cast<uint32_t>(uint64_t{height} * (band + 1) / bands);
            const Representation& rep = reps[job.rep];
            apply_strategy(rep, job.strategy, first, last, job.filtered.data());
            const std::span<const uint8_t> rows(job.filtered.data() + size_t{first} * (rep.stride + 1),
                                                size_t{last - first} * (rep.stride + 1));
            auto trial = zlib_compress(rows, TRIAL_LEVEL);
            if (trial) band_sizes[task] = trial->size();
        });
        for (size_t j = 0; j < jobs.size(); ++j) {
            size_t total = 0;
            for (uint32_t b = 0; b < bands; ++b) {
                const size_t size = band_sizes[j * bands + b];
                total = size == SIZE_MAX || total == SIZE_MAX ? SIZE_MAX : total + size;
            }
            jobs[j].trial_size = total;
        }
    }

    std::vector<size_t> order(jobs.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    // A failed trial (SIZE_MAX) must stay last: adding the palette to it
    // would wrap it round to the front and end the search with nothing.
    const auto expected_size = [&](size_t j) {
        const size_t chunks = reps[jobs[j].rep].plte.size() + reps[jobs[j].rep].trns.size();
        return jobs[j].trial_size > SIZE_MAX - chunks ? SIZE_MAX : jobs[j].trial_size + chunks;
    };
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return expected_size(a) < expected_size(b); });
    if (!small) {
        std::vector<size_t> finalists;
        for (size_t i : order) {
            if (finalists.size() == FINALISTS || jobs[i].trial_size == SIZE_MAX) break;
            // A runner-up more than 1% behind in the trial rarely wins at the
            // final level; leaving it out gives the winner every thread.
            if (!finalists.empty() &&
                jobs[i].trial_size > jobs[finalists[0]].trial_size + jobs[finalists[0]].trial_size / 100)
                break;
            // Strategies that chose the same filters give the same bytes.
            bool repeat = false;
            for (size_t f : finalists)
                repeat |= jobs[f].rep == jobs[i].rep && jobs[f].filtered == jobs[i].filtered;
            if (!repeat) finalists.push_back(i);
        }
        const size_t pieces =
            std::max<size_t>(1, std::thread::hardware_concurrency() / std::max<size_t>(1, finalists.size()));
        parallel_for(finalists.size(), [&](size_t k) {
            Job& job = jobs[finalists[k]];
            auto stream = zlib_compress_parallel(job.filtered, FINAL_LEVEL, pieces);
            if (stream) job.stream = std::move(*stream);
        });
    }

    std::vector<uint8_t> best;
    for (const Job& job : jobs) {
        if (job.stream.empty()) continue;
        const Representation& rep = reps[job.rep];
        auto png = assemble_png(rep.header, image.kept_chunks, rep.plte, rep.trns, job.stream);
        if (best.empty() || png.size() < best.size()) best = std::move(png);
    }
    return best;
}

}  // namespace
}  // namespace png_detail

std::vector<uint8_t> optimize_png(std::span<const uint8_t> png) {
    try {
        auto best = png_detail::optimize(png);
        if (!best.empty() && best.size() < png.size()) return best;
    } catch (...) {
        // Out of memory or a thread failure: the input stands.
    }
    return std::vector<uint8_t>(png.begin(), png.end());
}

}  // namespace orv
