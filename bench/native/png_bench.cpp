// PNG benchmark: for each PNG in a folder, encodes the image with the
// screenshot's encoding step (encode_screenshot_png) on its palette and
// lossless paths, and runs the public tools on the same
// image beside them: pngquant --speed 3 --quality 75-98 followed by
// optipng -o2 or oxipng -o2 --strip safe (palette), and optipng -o2 and
// oxipng -o2 --strip safe on the RGB image (lossless). Prints sizes, wall
// times and ratios per image and in total; the last line holds the totals as
// key=value pairs.
//   png_bench [folder] [--oxipng PATH]
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "capture.h"
#include "png/png.h"
#include "settings.h"
#include "stb/stb_image.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// A file that cannot be opened gives an empty vector instead of an error; main then sees the
// decoder reject it and prints the image as one that cannot be decoded.
std::vector<uint8_t> read_all(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), {}};
}

// Opening truncates, so the same path can be rewritten for each image. The stream closes on
// return, which puts the bytes in the file before a tool is started on it.
void write_all(const fs::path& p, const std::vector<uint8_t>& bytes) {
    std::ofstream f(p, std::ios::binary);
    f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

double ms_since(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Runs a program with its output thrown away; gives its exit status.
int run(const std::vector<std::string>& argv) {
    // Unflushed output would otherwise be written again by the child.
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        // execvp wants a null-terminated array of char pointers. The strings stay owned by argv,
        // of which the child has its own copy after the fork.
        std::vector<char*> args;
        for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        const int null_fd = open("/dev/null", O_WRONLY);
        if (null_fd >= 0) {
            dup2(null_fd, STDOUT_FILENO);
            dup2(null_fd, STDERR_FILENO);
        }
        // A name without a slash, such as pngquant, is looked up in PATH. The call returns only
        // when the program could not be started.
        execvp(args[0], args.data());
        // _exit skips the exit handlers and stdio buffers copied from the parent. 127 is the
        // shell's status for a command not found, so a missing tool shows up as "exit 127" in the
        // table.
        _exit(127);
    }
    if (pid < 0) return -1;
    int status = 0;
    // Blocks until the child has ended, so the caller's wall time covers the whole life of the
    // tool.
    waitpid(pid, &status, 0);
    // A child ended by a signal has no exit status and gives -1, as a failed fork does. Results
    // are therefore -1 or 0 to 255.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The result of one path on one image. Whether size is set decides success; ms counts only
// together with it, and note is the text shown in place of the numbers.
struct Figure {
    std::optional<uint64_t> size;  // none: the path failed for this image
    double ms = 0;
    std::string note;
};

struct Totals {
    uint64_t size = 0;
    double ms = 0;
    void add(const Figure& f) {
        // The comma keeps both additions under the if, so a failed path adds neither bytes nor
        // time.
        if (f.size) size += *f.size, ms += f.ms;
    }
};

std::string show(const Figure& f) {
    char text[64];
    if (!f.size) return f.note.empty() ? "failed" : f.note;
    // The text is 23 characters for figures that fit their widths (9 + 3 + 8 + 3), one less than
    // the 24-character table columns. The cast is needed because uint64_t need not be the type
    // that %llu expects.
    std::snprintf(text, sizeof text, "%9llu B %8.1f ms", static_cast<unsigned long long>(*f.size), f.ms);
    return text;
}

// Below 1 means ours is smaller: 750 bytes against 1000 gives "0.750". A failed path on either
// side, or a zero divisor, gives the dash.
std::string ratio(const Figure& ours, const Figure& theirs) {
    if (!ours.size || !theirs.size || *theirs.size == 0) return "  -  ";
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", double(*ours.size) / double(*theirs.size));
    return text;
}

// A file-based tool chain: each step reads the previous step's file.
Figure run_tool_chain(const std::vector<std::vector<std::string>>& steps, const fs::path& result,
                      int quality_too_low_status = -2) {
    Figure f;
    const auto start = Clock::now();
    for (const auto& step : steps) {
        const int status = run(step);
        // Tested before the general failure check, so that this status gets its own note. The
        // default of -2 is a value run never returns, which turns the test off for chains without
        // a quality limit.
        if (status == quality_too_low_status) {
            f.note = "quality<75";
            return f;
        }
        // optipng and oxipng exit 0 also when they keep the input.
        if (status != 0) {
            f.note = "exit " + std::to_string(status);
            return f;
        }
    }
    // The time includes starting each process and its file reads and writes, while our own paths
    // are timed in memory. It is taken before the size lookup.
    f.ms = ms_since(start);
    std::error_code ec;
    // The error_code form does not throw: without a result file, size stays empty and the figure
    // shows as "failed".
    const auto size = fs::file_size(result, ec);
    if (!ec) f.size = size;
    return f;
}

}  // namespace

int main(int argc, char** argv) {
    fs::path folder = "../shared/bench/corpus";
    std::string oxipng = "bench/oxipng/node_modules/oxipng/bin/oxipng-4.0.3-x86_64-unknown-linux-musl/oxipng";
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--oxipng" && i + 1 < argc)
            oxipng = argv[++i];
        else
            folder = arg;
    }
    std::vector<fs::path> images;
    std::error_code ec;
    // With ec, a folder that cannot be opened gives an empty loop, and the check below reports it.
    // The extension must match exactly, so "a.PNG" is not taken.
    for (const auto& entry : fs::directory_iterator(folder, ec))
        if (entry.path().extension() == ".png") images.push_back(entry.path());
    if (ec || images.empty()) {
        std::fprintf(stderr, "No PNG files in %s\n", folder.c_str());
        return 1;
    }
    // Directory order is unspecified; sorting keeps the rows in the same order from run to run.
    std::sort(images.begin(), images.end());
    // The process id keeps two benchmarks running at once from overwriting each other's files.
    const fs::path work = fs::temp_directory_path() / ("orvindale-png-bench-" + std::to_string(getpid()));
    fs::create_directories(work);

    Totals our_palette, pq_optipng, pq_oxipng, our_lossless, optipng_lossless, oxipng_lossless;
    uint64_t palette_skipped = 0;
    std::printf("%-40s %-24s %-24s %-24s | %-24s %-24s %-24s\n", "image", "palette: ours",
                "pngquant+optipng -o2", "pngquant+oxipng -o2", "lossless: ours", "optipng -o2", "oxipng -o2");
    for (const fs::path& image : images) {
        const auto file = read_all(image);
        int w = 0, h = 0, n = 0;
        // The last argument asks for four channels whatever the file holds, so the buffer is
        // always w * h * 4 bytes; n only receives the file's own channel count.
        uint8_t* decoded = stbi_load_from_memory(file.data(), int(file.size()), &w, &h, &n, 4);
        if (!decoded) {
            std::printf("%-40s cannot be decoded\n", image.filename().c_str());
            continue;
        }
        // The size_t cast comes first so that the whole product is computed in that type: 30000 x
        // 30000 x 4 is 3,600,000,000, too large for a 32-bit int.
        const orv::RgbaBuffer rgba{uint32_t(w), uint32_t(h),
                                   std::vector<uint8_t>(decoded, decoded + size_t(w) * h * 4)};
        stbi_image_free(decoded);

        // Ours, the palette path: quantise, write, optimise.
        Figure ours_pal;
        {
            // Decoding and copying are already done, so only the encoding step is timed.
            const auto start = Clock::now();
            auto png = orv::encode_screenshot_png(rgba, orv::IMAGE_COMPRESSION_PALETTE);
            ours_pal.ms = ms_since(start);
            // The low-quality case is recognised by words in the error message; if that wording
            // changes, such images show as "failed" instead.
            if (png)
                ours_pal.size = png->size();
            else
                ours_pal.note = png.error().message().find("minimum quality") != std::string::npos
                                    ? "quality<75"
                                    : "failed";
        }
        // Ours, the lossless path: write RGB, optimise.
        Figure ours_lossless;
        {
            const auto start = Clock::now();
            auto png = orv::encode_screenshot_png(rgba, orv::IMAGE_COMPRESSION_LOSSLESS);
            if (png) ours_lossless.size = png->size();
            ours_lossless.ms = ms_since(start);
        }
        // The tools start from the same RGB image that our optimiser gets.
        std::vector<uint8_t> rgb_png;
        // Made outside the timed sections, so the tools are not charged for it.
        if (auto png = orv::encode_rgb_png(uint32_t(w), uint32_t(h), orv::rgb_pixels(rgba))) rgb_png = *png;
        const fs::path rgb_file = work / "rgb.png";
        write_all(rgb_file, rgb_png);
        // These names are reused for each image, which is why the commands below carry --force and
        // -clobber.
        const fs::path q = work / "quant.png", qo = work / "quant-optipng.png",
                       qx = work / "quant-oxipng.png", lo = work / "optipng.png", lx = work / "oxipng.png";
        // Both palette chains begin with this command and run it anew, so each chain's time
        // includes its own quantising.
        const std::vector<std::string> pngquant = {"pngquant",  "--speed",  "3",
                                                   "--quality", "75-98",    "--force",
                                                   "--output",  q.string(), rgb_file.string()};
        Figure pq_opt = run_tool_chain(
            {pngquant, {"optipng", "-quiet", "-o2", "-clobber", "-out", qo.string(), q.string()}}, qo, 99);
        // This chain rewrites quant.png, so it must not run at the same time as the one before it.
        Figure pq_oxi = run_tool_chain(
            {pngquant, {oxipng, "-o2", "--strip", "safe", "--out", qx.string(), q.string()}}, qx, 99);
        Figure opt = run_tool_chain(
            {{"optipng", "-quiet", "-o2", "-clobber", "-out", lo.string(), rgb_file.string()}}, lo);
        Figure oxi =
            run_tool_chain({{oxipng, "-o2", "--strip", "safe", "--out", lx.string(), rgb_file.string()}}, lx);

        std::printf("%-40s %-24s %-24s %-24s | %-24s %-24s %-24s\n", image.filename().c_str(),
                    show(ours_pal).c_str(), show(pq_opt).c_str(), show(pq_oxi).c_str(),
                    show(ours_lossless).c_str(), show(opt).c_str(), show(oxi).c_str());
        std::printf("%-40s size ratio vs optipng %s, vs oxipng %s %-10s | vs optipng %s, vs oxipng %s\n", "",
                    ratio(ours_pal, pq_opt).c_str(), ratio(ours_pal, pq_oxi).c_str(), "",
                    ratio(ours_lossless, opt).c_str(), ratio(ours_lossless, oxi).c_str());
        // Palette totals count only images that every palette path could make.
        if (ours_pal.size && pq_opt.size && pq_oxi.size) {
            our_palette.add(ours_pal);
            pq_optipng.add(pq_opt);
            pq_oxipng.add(pq_oxi);
        } else {
            ++palette_skipped;
        }
        our_lossless.add(ours_lossless);
        optipng_lossless.add(opt);
        oxipng_lossless.add(oxi);
    }
    fs::remove_all(work, ec);

    // Gives 0 instead of dividing by zero, for example when no image reached the palette totals.
    // 90 against 120 prints as 0.7500.
    auto r = [](double a, double b) { return b > 0 ? a / b : 0.0; };
    std::printf(
        "\npalette totals (%llu image(s) below quality 75 left out): ours %llu B %.0f ms, "
        "pngquant+optipng %llu B %.0f ms, pngquant+oxipng %llu B %.0f ms\n",
        static_cast<unsigned long long>(palette_skipped), static_cast<unsigned long long>(our_palette.size),
        our_palette.ms, static_cast<unsigned long long>(pq_optipng.size), pq_optipng.ms,
        static_cast<unsigned long long>(pq_oxipng.size), pq_oxipng.ms);
    std::printf("lossless totals: ours %llu B %.0f ms, optipng %llu B %.0f ms, oxipng %llu B %.0f ms\n",
                static_cast<unsigned long long>(our_lossless.size), our_lossless.ms,
                static_cast<unsigned long long>(optipng_lossless.size), optipng_lossless.ms,
                static_cast<unsigned long long>(oxipng_lossless.size), oxipng_lossless.ms);
    // Values carry no units or spaces, so a script can split the line at blanks. Size ratios are
    // taken against the optipng chains and time ratios against the oxipng chains.
    std::printf(
        "palette_size=%llu palette_ms=%.0f pngquant_optipng_size=%llu pngquant_optipng_ms=%.0f "
        "pngquant_oxipng_size=%llu pngquant_oxipng_ms=%.0f palette_size_ratio_optipng=%.4f "
        "palette_time_ratio_oxipng=%.4f palette_below_quality=%llu lossless_size=%llu "
        "lossless_ms=%.0f optipng_size=%llu optipng_ms=%.0f oxipng_size=%llu oxipng_ms=%.0f "
        "lossless_size_ratio_optipng=%.4f lossless_time_ratio_oxipng=%.4f\n",
        static_cast<unsigned long long>(our_palette.size), our_palette.ms,
        static_cast<unsigned long long>(pq_optipng.size), pq_optipng.ms,
        static_cast<unsigned long long>(pq_oxipng.size), pq_oxipng.ms,
        r(double(our_palette.size), double(pq_optipng.size)), r(our_palette.ms, pq_oxipng.ms),
        static_cast<unsigned long long>(palette_skipped), static_cast<unsigned long long>(our_lossless.size),
        our_lossless.ms, static_cast<unsigned long long>(optipng_lossless.size), optipng_lossless.ms,
        static_cast<unsigned long long>(oxipng_lossless.size), oxipng_lossless.ms,
        r(double(our_lossless.size), double(optipng_lossless.size)), r(our_lossless.ms, oxipng_lossless.ms));
    return 0;
}
