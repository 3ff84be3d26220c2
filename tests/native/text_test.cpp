#include "base/text.h"

#include <gtest/gtest.h>

#include "base/app_error.h"

namespace orv {
namespace {

TEST(Utf8Validation, AcceptsWellFormedAndRejectsMalformedSequences) {
    struct Case {
        std::string bytes;
        bool valid;
    };
    const Case cases[] = {
        {"", true},
        {"plain ascii", true},
        {"\xC3\xA9", true},           // é
        {"\xF0\x9F\x93\xB7", true},   // camera, 4 bytes
        {"\xC3", false},              // truncated
        {"\xC0\xAF", false},          // overlong
        {"\xED\xA0\x80", false},      // surrogate
        {"\xF4\x90\x80\x80", false},  // above U+10FFFF
        {"\xEF\xBB\xBF{}", true},     // a BOM is valid UTF-8 (JSON rejects it elsewhere)
        {"a\x80z", false},            // stray continuation
    };
    for (const auto& c : cases) EXPECT_EQ(is_valid_utf8(c.bytes), c.valid) << c.bytes;
}

TEST(Utf8Decoding, ReplacesEachInvalidByteWithReplacementCharacter) {
    EXPECT_EQ(replace_invalid_utf8("a\xFF"
                                   "b"),
              "a\xEF\xBF\xBD"
              "b");
    EXPECT_EQ(replace_invalid_utf8("ok"), "ok");
}

TEST(Utf16Conversion, UsesSurrogatePairsBeyondTheBasicPlane) {
    EXPECT_EQ(utf8_to_utf16("\xF0\x9F\x93\xB7 Snap"),
              (std::u16string{0xD83D, 0xDCF7, u' ', u'S', u'n', u'a', u'p'}));
    EXPECT_EQ(utf16_to_utf8(u"\xD83D\xDCF7"), "\xF0\x9F\x93\xB7");
    EXPECT_EQ(utf16_to_utf8(std::u16string{0xD800}), "\xEF\xBF\xBD");
    EXPECT_EQ(utf8_to_utf16("\xFF"), std::u16string{0xFFFD});
}

TEST(UnicodeTrim, RemovesUnicodeWhiteSpaceAtBothEndsOnly) {
    EXPECT_EQ(trim_unicode_whitespace("  key \t"), "key");
    EXPECT_EQ(trim_unicode_whitespace("\xE3\x80\x80key\xC2\xA0"), "key");  // ideographic space, NBSP
    EXPECT_EQ(trim_unicode_whitespace("a b"), "a b");
    EXPECT_EQ(trim_unicode_whitespace(" \n\r\v\f"), "");
    EXPECT_EQ(trim_unicode_whitespace("\xC3\xA9"), "\xC3\xA9");  // é is not white space
    EXPECT_EQ(trim_unicode_whitespace("x\xE2\x80\x8B"),
              "x\xE2\x80\x8B");  // zero-width space is not White_Space
}

TEST(QuotedPath, DoublesEveryBackslash) {
    EXPECT_EQ(quote_path("C:\\Users\\a b\\config.toml"), "\"C:\\\\Users\\\\a b\\\\config.toml\"");
    EXPECT_EQ(quote_path(""), "\"\"");
}

TEST(AppErrorChain, JoinsMessagesOutermostFirst) {
    AppError error("The system cannot find the path specified. (os error 3)");
    error.context("Failed to read config file at \"x\"");
    EXPECT_EQ(error.to_string(),
              "Failed to read config file at \"x\": The system cannot find the path specified. (os error 3)");
    EXPECT_EQ(error.chain().size(), 2u);

    Result<int> failed = AppError("inner");
    Result<int> wrapped = std::move(failed).context("outer");
    ASSERT_FALSE(wrapped);
    EXPECT_EQ(wrapped.error().to_string(), "outer: inner");

    Result<int> fine = 7;
    EXPECT_EQ(*std::move(fine).context("unused"), 7);
}

}  // namespace
}  // namespace orv
