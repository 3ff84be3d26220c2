// The portable parts of the process runner: where the system's own programs
// lie, how much of a program's output is kept, and the time-limit text.
#include "base/process.h"

#include <gtest/gtest.h>

#include <string>

namespace orv {
namespace {

TEST(SystemProgramFile, BelowTheSystemFolder) {
    const struct {
        const wchar_t* name;
        const wchar_t* file;
    } cases[] = {
        {L"net", L"net.exe"},
        {L"taskkill", L"taskkill.exe"},
        {L"cmd", L"cmd.exe"},
        {L"where.exe", L"where.exe"},
        {L"powershell", L"WindowsPowerShell\\v1.0\\powershell.exe"},
    };
    for (const auto& c : cases) EXPECT_EQ(system_program_file(c.name), c.file);
}

// Bytes 0, 1, 2, ... as text, so a kept part shows where it came from.
std::string numbered(size_t from, size_t count) {
    std::string bytes;
    for (size_t i = from; i < from + count; ++i) bytes += static_cast<char>('a' + i % 26);
    return bytes;
}

TEST(OutputTail, KeepsTheLastBytesInBoundedMemory) {
    const struct {
        const char* what;
        size_t total, piece;
    } cases[] = {
        {"less than the limit", 1000, 100},
        {"exactly the limit", CAPTURED_OUTPUT_LIMIT, 4096},
        {"one byte more", CAPTURED_OUTPUT_LIMIT + 1, 4096},
        {"100 MB in reads of 16 KiB", 100'000'000, 16384},
        {"pieces of odd sizes", 1'000'003, 777},
        {"one piece larger than the limit", 3 * CAPTURED_OUTPUT_LIMIT + 5, 3 * CAPTURED_OUTPUT_LIMIT + 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        OutputTail tail(CAPTURED_OUTPUT_LIMIT);
        size_t most_held = 0;
        for (size_t at = 0; at < c.total; at += c.piece) {
            const size_t size = std::min(c.piece, c.total - at);
            tail.append(numbered(at, size));
            most_held = std::max(most_held, tail.held());
        }
        EXPECT_LE(most_held, 2 * CAPTURED_OUTPUT_LIMIT + c.piece % (2 * CAPTURED_OUTPUT_LIMIT));
        const size_t kept = std::min(c.total, CAPTURED_OUTPUT_LIMIT);
        const std::string got = std::move(tail).take();
        ASSERT_EQ(got.size(), kept);
        EXPECT_EQ(got, numbered(c.total - kept, kept));
    }
}

TEST(DurationText, TheLargestWholeUnit) {
    const struct {
        uint64_t ms;
        const char* text;
    } cases[] = {
        {300000, "5 minutes"},       {60000, "1 minute"},  {90000, "90 seconds"}, {1000, "1 second"},
        {1500, "1500 milliseconds"}, {1, "1 millisecond"}, {0, "0 milliseconds"},
    };
    for (const auto& c : cases) EXPECT_EQ(duration_text(c.ms), c.text) << c.ms;
}

}  // namespace
}  // namespace orv
