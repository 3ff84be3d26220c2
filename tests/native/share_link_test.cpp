#include "share_link.h"

#include <gtest/gtest.h>

#include <string>

#include "base/text.h"

namespace orv {
namespace {

TEST(WebUrl, OnlyHttpAndHttpsLinksAreOpened) {
    struct Case {
        const char* url;
        bool opened;
    };
    const Case cases[] = {
        {"https://cdn.example.com/a/b.png", true},
        {"http://127.0.0.1:8080/objects/x.png", true},
        {"HTTPS://EXAMPLE.COM/", true},
        {"file:///C:/Windows/System32/calc.exe", false},
        {"C:\\Windows\\System32\\calc.exe", false},
        {"\\\\server\\share\\run.exe", false},
        {"calc", false},
        {"javascript:alert(1)", false},
        {"ms-settings:", false},
        {"https://", false},
        {"https:///path-without-host", false},
        {"https://example.com/a b", false},
        {"https://example.com/\r\nx", false},
        {"", false},
        {" https://example.com/", false},
        // A quote would end the quoted link on the browser's command line.
        {"http://127.0.0.1/a\"b\"c", false},
        {"https://example.com/\"", false},
        {"https://example.com/a\tb", false},
        {"https://example.com/\x7F", false},
        {"https://example.com/caf\xC3\xA9?q=%22x%22&y='z'", true},
    };
    for (const auto& c : cases) EXPECT_EQ(is_web_url(c.url), c.opened) << c.url;

    // At most 2,048 characters (UTF-16 units, as the shell counts them).
    const std::string base = "https://example.com/";
    EXPECT_TRUE(is_web_url(base + std::string(2048 - base.size(), 'a')));
    EXPECT_FALSE(is_web_url(base + std::string(2049 - base.size(), 'a')));
    EXPECT_FALSE(is_web_url(base + std::string(100'000, 'a')));
    std::string emoji = base;
    for (size_t i = 0; i < (2048 - base.size()) / 2; ++i) emoji += "\xF0\x9F\x93\xB7";  // two units each
    EXPECT_TRUE(is_web_url(emoji));
    EXPECT_FALSE(is_web_url(emoji + "x"));
}

}  // namespace
}  // namespace orv
