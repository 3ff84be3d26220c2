/*
 * Runs a table of strings through is_web_url. Links with an http or https scheme in any letter
 * case and a host are accepted; local and UNC paths, other schemes, white space in or before the
 * link and empty text are refused.
 */
#include "share_link.h"

#include <gtest/gtest.h>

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
    };
    // The URL goes into the failure message because the rows share this one line.
    for (const auto& c : cases) EXPECT_EQ(is_web_url(c.url), c.opened) << c.url;
}

}  // namespace
}  // namespace orv
