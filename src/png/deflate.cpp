// Slow DEFLATE levels on several threads. libdeflate compresses one buffer
// at a time, and its level 11 runs at a few megabytes a second, too slow for
// a full-screen image on one core. So the data is cut into pieces that are
// compressed independently and joined into one stream: every piece but the
// last has the final-block flag of its last block cleared and is closed with
// an empty stored block, which brings the stream back to a byte boundary (as
// zlib's sync flush does). The joined stream is checked by decompressing it.
#include <libdeflate.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <thread>

#include "png/png.h"

namespace orv::png_detail {
namespace {

// Pieces smaller than this lose more to their fresh windows than threads gain.
constexpr size_t MIN_PIECE = 512 * 1024;

class BitReader {
public:
    explicit BitReader(std::span<const uint8_t> data) : data_(data) {}
    // Reads n bits (n <= 16), least significant first; false past the end.
    bool bits(unsigned n, uint32_t& value) {
        value = 0;
        for (unsigned i = 0; i < n; ++i) {
            if (pos_ / 8 >= data_.size()) return false;
            value |= uint32_t((data_[pos_ / 8] >> (pos_ % 8)) & 1) << i;
            ++pos_;
        }
        return true;
    }
    void align() { pos_ = (pos_ + 7) / 8 * 8; }
    size_t position() const { return pos_; }
    void skip_bytes(size_t n) { pos_ += n * 8; }
    bool past_end() const { return pos_ > data_.size() * 8; }

private:
    std::span<const uint8_t> data_;
    size_t pos_ = 0;
};

// A canonical Huffman code decoded bit by bit: plenty fast for walking the
// output of one compression.
class Huffman {
public:
    bool build(const uint8_t* lengths, unsigned count) {
        counts_.fill(0);
        for (unsigned i = 0; i < count; ++i) ++counts_[lengths[i]];
        counts_[0] = 0;
        int left = 1;
        for (unsigned len = 1; len <= 15; ++len) {
            left = left * 2 - counts_[len];
            if (left < 0) return false;
        }
        std::array<uint16_t, 16> offsets{};
        for (unsigned len = 1; len < 15; ++len) offsets[len + 1] = offsets[len] + counts_[len];
        symbols_.assign(count, 0);
        for (unsigned i = 0; i < count; ++i)
            if (lengths[i]) symbols_[offsets[lengths[i]]++] = static_cast<uint16_t>(i);
        return true;
    }
    bool decode(BitReader& in, unsigned& symbol) const {
        int code = 0, first = 0, index = 0;
        for (unsigned len = 1; len <= 15; ++len) {
            uint32_t bit;
            if (!in.bits(1, bit)) return false;
            code |= static_cast<int>(bit);
            const int count = counts_[len];
            if (code - count < first) {
                symbol = symbols_[index + (code - first)];
                return true;
            }
            index += count;
            first += count;
            first <<= 1;
            code <<= 1;
        }
        return false;
    }

private:
    std::array<uint16_t, 16> counts_{};
    std::vector<uint16_t> symbols_;
};

constexpr uint16_t LENGTH_EXTRA[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                       2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr uint16_t DIST_EXTRA[30] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                     6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};

bool skip_codes(BitReader& in, const Huffman& lit, const Huffman& dist) {
    for (;;) {
        unsigned sym;
        if (!lit.decode(in, sym)) return false;
        if (sym < 256) continue;
        if (sym == 256) return true;
        sym -= 257;
        if (sym >= 29) return false;
        uint32_t extra;
        if (!in.bits(LENGTH_EXTRA[sym], extra)) return false;
        if (!dist.decode(in, sym) || sym >= 30) return false;
        if (!in.bits(DIST_EXTRA[sym], extra)) return false;
    }
}

struct LastBlock {
    size_t header = SIZE_MAX;  // bit position of its final-block flag
    size_t end = SIZE_MAX;     // bit position just after it
};

// Walks a raw DEFLATE stream to its final block; header stays SIZE_MAX when
// the stream cannot be walked.
LastBlock last_block(std::span<const uint8_t> stream) {
    BitReader in(stream);
    for (;;) {
        const size_t header = in.position();
        uint32_t final_flag, type;
        if (!in.bits(1, final_flag) || !in.bits(2, type)) return {};
        if (type == 0) {
            in.align();
            uint32_t len, nlen;
            if (!in.bits(16, len) || !in.bits(16, nlen) || (len ^ 0xFFFF) != nlen) return {};
            in.skip_bytes(len);
            if (in.past_end()) return {};
        } else if (type == 1) {
            uint8_t lengths[288 + 30];
            for (int i = 0; i < 144; ++i) lengths[i] = 8;
            for (int i = 144; i < 256; ++i) lengths[i] = 9;
            for (int i = 256; i < 280; ++i) lengths[i] = 7;
            for (int i = 280; i < 288; ++i) lengths[i] = 8;
            for (int i = 288; i < 318; ++i) lengths[i] = 5;
            Huffman lit, dist;
            if (!lit.build(lengths, 288) || !dist.build(lengths + 288, 30)) return {};
            if (!skip_codes(in, lit, dist)) return {};
        } else if (type == 2) {
            uint32_t hlit, hdist, hclen;
            if (!in.bits(5, hlit) || !in.bits(5, hdist) || !in.bits(4, hclen)) return {};
            hlit += 257, hdist += 1, hclen += 4;
            static constexpr uint8_t ORDER[19] = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                                  11, 4,  12, 3, 13, 2, 14, 1, 15};
            uint8_t code_lengths[19] = {};
            for (unsigned i = 0; i < hclen; ++i) {
                uint32_t v;
                if (!in.bits(3, v)) return {};
                code_lengths[ORDER[i]] = static_cast<uint8_t>(v);
            }
            Huffman lengths_code;
            if (!lengths_code.build(code_lengths, 19)) return {};
            uint8_t lengths[288 + 32] = {};
            for (unsigned i = 0; i < hlit + hdist;) {
                unsigned sym;
                if (!lengths_code.decode(in, sym)) return {};
                uint32_t repeat;
                if (sym < 16) {
                    lengths[i++] = static_cast<uint8_t>(sym);
                    continue;
                }
                uint8_t value = 0;
                if (sym == 16) {
                    if (i == 0 || !in.bits(2, repeat)) return {};
                    value = lengths[i - 1];
                    repeat += 3;
                } else if (sym == 17) {
                    if (!in.bits(3, repeat)) return {};
                    repeat += 3;
                } else {
                    if (!in.bits(7, repeat)) return {};
                    repeat += 11;
                }
                if (i + repeat > hlit + hdist) return {};
                while (repeat--) lengths[i++] = value;
            }
            Huffman lit, dist;
            if (!lit.build(lengths, hlit) || !dist.build(lengths + hlit, hdist)) return {};
            if (!skip_codes(in, lit, dist)) return {};
        } else {
            return {};
        }
        if (final_flag) return LastBlock{header, in.position()};
    }
}

struct CompressorDeleter {
    void operator()(libdeflate_compressor* c) const noexcept { libdeflate_free_compressor(c); }
};
struct DecompressorDeleter {
    void operator()(libdeflate_decompressor* d) const noexcept { libdeflate_free_decompressor(d); }
};

std::vector<uint8_t> raw_deflate(std::span<const uint8_t> data, int level) {
    std::unique_ptr<libdeflate_compressor, CompressorDeleter> c(libdeflate_alloc_compressor(level));
    if (!c) return {};
    std::vector<uint8_t> out(libdeflate_deflate_compress_bound(c.get(), data.size()));
    out.resize(libdeflate_deflate_compress(c.get(), data.data(), data.size(), out.data(), out.size()));
    return out;
}

}  // namespace

void parallel_for(size_t count, const std::function<void(size_t)>& fn, size_t max_threads) {
    const size_t hardware = std::max(1u, std::thread::hardware_concurrency());
    const size_t workers = std::min({count, hardware, max_threads == 0 ? hardware : max_threads});
    std::atomic<size_t> next{0};
    auto body = [&]() noexcept {
        for (size_t i; (i = next.fetch_add(1)) < count;) {
            try {
                fn(i);
            } catch (...) {
                // The job's result stays empty; callers treat that as failure.
            }
        }
    };
    std::vector<std::thread> threads;
    for (size_t w = 1; w < workers; ++w) {
        try {
            threads.emplace_back(body);
        } catch (...) {
            break;  // fewer threads, same work
        }
    }
    body();
    for (auto& t : threads) t.join();
}

Result<std::vector<uint8_t>> zlib_compress_parallel(std::span<const uint8_t> data, int level, size_t pieces) {
    pieces = std::max<size_t>(1, std::min(pieces, data.size() / MIN_PIECE));
    if (pieces == 1) return zlib_compress(data, level);

    const size_t piece_size = (data.size() + pieces - 1) / pieces;
    std::vector<std::vector<uint8_t>> parts(pieces);
    std::vector<LastBlock> ends(pieces);
    parallel_for(
        pieces,
        [&](size_t i) {
            const size_t begin = std::min(data.size(), i * piece_size);
            const size_t end = std::min(data.size(), begin + piece_size);
            parts[i] = raw_deflate(data.subspan(begin, end - begin), level);
            if (i + 1 < pieces && !parts[i].empty()) ends[i] = last_block(parts[i]);
        },
        0);

    std::vector<uint8_t> out = {0x78, 0xDA};  // zlib header: 32 KiB window, slowest level
    for (size_t i = 0; i < pieces; ++i) {
        std::vector<uint8_t>& part = parts[i];
        if (part.empty()) return zlib_compress(data, level);
        if (i + 1 < pieces) {
            const LastBlock last = ends[i];
            if (last.header == SIZE_MAX || (last.end + 7) / 8 != part.size())
                return zlib_compress(data, level);
            part[last.header / 8] &= static_cast<uint8_t>(~(1u << (last.header % 8)));
            // An empty stored block: three zero header bits from the end of
            // the last block (in the padding, or in one more byte when fewer
            // than three padding bits are left), then LEN 0 and NLEN 0xFFFF
            // on the next byte boundary.
            const unsigned used = last.end % 8;
            if (used != 0) part.back() &= static_cast<uint8_t>((1u << used) - 1);
            if (used == 0 || used > 5) part.push_back(0);
            part.insert(part.end(), {0x00, 0x00, 0xFF, 0xFF});
        }
        out.insert(out.end(), part.begin(), part.end());
        part = {};
    }
    const uint32_t adler = libdeflate_adler32(1, data.data(), data.size());
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(adler >> shift));

    // The joined stream must give back the data exactly; otherwise one
    // stream on one thread.
    std::unique_ptr<libdeflate_decompressor, DecompressorDeleter> d(libdeflate_alloc_decompressor());
    std::vector<uint8_t> check(data.size());
    size_t actual = 0;
    if (!d ||
        libdeflate_zlib_decompress(d.get(), out.data(), out.size(), check.data(), check.size(), &actual) !=
            LIBDEFLATE_SUCCESS ||
        actual != data.size() || !std::equal(check.begin(), check.end(), data.begin()))
        return zlib_compress(data, level);
    return out;
}

}  // namespace orv::png_detail
