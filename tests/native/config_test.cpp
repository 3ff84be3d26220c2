/*
 * Checks that config.toml survives being written and read, that unusable files are refused with a
 * useful cause, and when an API key counts as set. Tables of cases feed write_config_toml and
 * parse_config_toml, and what the writer produces is read back, so a new string form in the writer
 * must also be one the reader returns byte for byte. Refusals are judged by an error chain of two
 * entries, the fixed message first and the reader's own cause second. The tests share only
 * constant strings and a small text helper, so they can run in any order.
 */
#include "config.h"

#include <gtest/gtest.h>

#include <string>

namespace orv {
namespace {

// Spelled out here instead of taken from the code under test, so a change of wording shows up as a
// failure.
const std::string PARSE_MESSAGE = "Failed to parse config.toml. Ensure it contains api_endpoint and api_key.";

TEST(ConfigDefaults, DefaultEndpointAndEmptyKey) {
    const Config config = default_config();
    EXPECT_EQ(config.api_endpoint, DEFAULT_API_ENDPOINT);
    EXPECT_EQ(config.api_key, "");
    // Only the scheme and the ending of the default endpoint are pinned; the host between them may
    // change without touching this test.
    EXPECT_EQ(DEFAULT_API_ENDPOINT.substr(0, 8), "https://");
    EXPECT_TRUE(DEFAULT_API_ENDPOINT.ends_with("/api"));
    EXPECT_EQ(API_KEY_PLACEHOLDER, "your-api-key-here");
}

TEST(ConfigWriter, DefaultFileIsTwoLines) {
    EXPECT_EQ(write_config_toml(default_config()),
              "api_endpoint = \"" + std::string(DEFAULT_API_ENDPOINT) + "\"\napi_key = \"\"\n");
}

// The writer tries the string forms from the plainest to the most escaped, and the groups below
// follow that order. A value must land in the first form that can hold it, so reordering the
// choices changes the expected text even where the file would still read back the same.
TEST(ConfigWriter, ChoosesTheFirstStringFormThatFits) {
    struct Case {
        std::string value;
        std::string written;
    };
    // TOML drops a line feed that directly follows an opening triple quote, so the multi-line
    // forms begin with an extra one. The value of a single line feed is thus written with two, and
    // one comes back. The tab depends on the form: a\tb is escaped in a basic string, but
    // backslash, tab, double quote goes into a literal string with the tab raw, because a literal
    // string has no escapes.
    const Case cases[] = {
        // Plain basic string; a tab is escaped.
        {"", R"("")"},
        {"abc-123", R"("abc-123")"},
        {"it's", R"("it's")"},
        {"a\tb", R"("a\tb")"},
        {"caf\xc3\xa9 \xf0\x9f\x98\x80", "\"caf\xc3\xa9 \xf0\x9f\x98\x80\""},
        // Literal string.
        {"C:\\keys\\mine", R"('C:\keys\mine')"},
        {"say \"hi\"", R"('say "hi"')"},
        {"\\\t\"", "'\\\t\"'"},
        // Multi-line basic string: no backslash, quotes of both kinds or a line feed.
        {"it's \"x\"", R"("""it's "x"""")"},
        {"\"it's\"", R"(""""it's"""")"},
        {"line1\nline2", "\"\"\"\nline1\nline2\"\"\""},
        {"\n", "\"\"\"\n\n\"\"\""},
        {"a'\n''b\"\"", "\"\"\"\na'\n''b\"\"\"\"\""},
        // Multi-line literal string: a backslash with a single quote or a line feed.
        {"it's C:\\x", R"('''it's C:\x''')"},
        {"a\\\nb", "'''\na\\\nb'''"},
        {"q\"\"\"q'", R"('''q"""q'''')"},
        // Escaped basic string: other control characters, or both triple quotes.
        {"a\rb", R"("a\rb")"},
        {std::string("\0\x01\x1f\x7f", 4), R"("\u0000\u0001\u001F\u007F")"},
        {"\b\f\t\"\\", R"("\b\f\t\"\\")"},
        {"\"\"\"'''", R"("\"\"\"'''")"},
        {"x\\'''", R"("x\\'''")"},
        // Multi-line with escapes: line feeds raw, a third quote in a row escaped.
        {"a\r\nb", "\"\"\"\na\\r\nb\"\"\""},
        {"\"\"\"\"\n'''\\", "\"\"\"\n\"\"\\\"\"\n'''\\\\\"\"\""},
    };
    for (const Case& c : cases) {
        // The endpoint is fixed to "x", which leaves the key as the only part of the file that
        // varies.
        const std::string text = write_config_toml(Config{"x", c.value});
        EXPECT_EQ(text, "api_endpoint = \"x\"\napi_key = " + c.written + "\n") << c.written;
        // The expected text alone could be wrong in the same way as the writer; reading it back
        // shows that it really stands for the value.
        auto back = parse_config_toml(text);
        ASSERT_TRUE(back) << c.written << "\n" << back.error().to_string();
        EXPECT_EQ(back->api_key, c.value) << c.written;
        EXPECT_EQ(back->api_endpoint, "x");
    }
}

// Every character alone and in awkward neighbourhoods survives a write and a read.
TEST(ConfigRoundTrip, EveryAsciiCharacterInEveryPosition) {
    // Covers codes 0 to 127. The string is built with an explicit length of one, so code 0 gives a
    // string holding a NUL and not an empty one.
    for (int code = 0; code < 0x80; ++code) {
        const std::string c(1, static_cast<char>(code));
        // The neighbours are chosen to run into the delimiters. With a double quote as the
        // character, the second value is four quotes in a row, which can't stand raw between
        // triple quotes, and others put quotes right before the closing delimiter, beside a line
        // feed or after a backslash.
        for (const std::string& value :
             {c, c + c + c + c, "\"" + c + "\"\"", "'" + c + "''", c + "\n", "\n" + c, "\\" + c + "'",
              c + "\"\"", c + "''", "\"\"" + c + "\n\"", "''" + c + "\n'"}) {
            // The same value goes into both fields, so a string that ends too late or too early in
            // the first one also disturbs the second.
            auto back = parse_config_toml(write_config_toml(Config{value, value}));
            ASSERT_TRUE(back) << code << ": " << write_config_toml(Config{value, value}) << "\n"
                              << back.error().to_string();
            EXPECT_EQ(back->api_endpoint, value) << code;
            EXPECT_EQ(back->api_key, value) << code;
        }
    }
}

// The reader needs the two strings at the top level and ignores the rest, whatever its type or
// order. An api_key inside a later table is another key, so the number there does no harm.
TEST(ConfigReader, AcceptsAnyDocumentWithBothStrings) {
    struct Case {
        const char* name;
        std::string text;
        Config expected;
    };
    // A backslash at the end of a line swallows the line feed and the blanks that follow, but not
    // those before it: "a ", backslash, line feed, three blanks and "b" read as "a b". Only ASCII
    // blanks are swallowed, so an ideographic space right after them stays in the value. The bytes
    // EF BB 9E share their first two with the byte-order mark EF BB BF, yet must be kept as an
    // ordinary character.
    const Case cases[] = {
        {"written form", "api_endpoint = \"https://e/api\"\napi_key = \"k\"\n", {"https://e/api", "k"}},
        {"other order", "api_key = \"k\"\napi_endpoint = \"e\"", {"e", "k"}},
        {"comments and extra keys",
         "# setup\nname = 3\napi_endpoint = \"e\" # trailing\nlist = [1, 2]\napi_key = \"k\"\n",
         {"e", "k"}},
        {"table after the keys", "api_endpoint = \"e\"\napi_key = \"k\"\n[extra]\napi_key = 5\n", {"e", "k"}},
        {"literal strings", "api_endpoint = 'C:\\e'\napi_key = 'k\"'\n", {"C:\\e", "k\""}},
        {"multi-line strings", "api_endpoint = \"\"\"\ne\nf\"\"\"\napi_key = '''\nk'''\n", {"e\nf", "k"}},
        {"line-ending backslash", "api_endpoint = \"\"\"a \\\n   b\"\"\"\napi_key = \"\"\n", {"a b", ""}},
        {"escapes",
         "api_endpoint = \"\\u00e9\\U0001F600\\t\"\napi_key = \"\"\n",
         {"\xc3\xa9\xf0\x9f\x98\x80\t", ""}},
        {"quoted key names", "\"api_endpoint\" = \"e\"\n'api_key' = \"k\"\n", {"e", "k"}},
        {"non-ASCII after a line-ending backslash",
         "api_endpoint = \"\"\"a \\\n  \xc3\xa9\"\"\"\napi_key = \"\"\"\\\n\t\xef\xbb\x9e\xe3\x80\x80\"\"\"\n",
         {"a \xc3\xa9", "\xef\xbb\x9e\xe3\x80\x80"}},
        {"non-ASCII in strings, keys and comments",
         "# caf\xc3\xa9 \xef\xbb\x9e\n\"\xd0\x96\" = '\xd0\x96'\napi_endpoint = \"\xef\xbb\x9e \\\" \xc3\xa9\" # \xc3\xa9\n"
         "api_key = '''\n\xc3\xa9'''\nx = \"\"\"\\\"\"\"\xc3\xa9\"\"\"\n",
         {"\xef\xbb\x9e \" \xc3\xa9", "\xc3\xa9"}},
        {"CRLF line ends", "api_endpoint = \"e\"\r\napi_key = \"k\"\r\n", {"e", "k"}},
        {"values kept untrimmed",
         "api_endpoint = \" e \"\napi_key = \" your-api-key-here\t\"\n",
         {" e ", " your-api-key-here\t"}},
    };
    for (const Case& c : cases) {
        auto config = parse_config_toml(c.text);
        // A failed ASSERT leaves the test, so the config is not dereferenced when there is none;
        // later cases are then not run.
        ASSERT_TRUE(config) << c.name << ": " << config.error().to_string();
        EXPECT_EQ(*config, c.expected) << c.name;
    }
}

// Each refusal must carry the general message and below it a cause. Missing keys, wrong types and
// broken syntax share the first entry, so only the second tells the user what to mend.
TEST(ConfigReader, RefusesDocumentsWithoutBothStrings) {
    struct Case {
        const char* name;
        std::string text;
        std::string cause_part;  // found in the reader's own error below the message
    };
    // An empty cause_part is found in any text, so those cases ask only for a cause that isn't
    // empty and leave the parser's wording open. Where both values have the wrong type, the cause
    // must name api_key because it stands first in the document, not because of the order in which
    // the fields are declared.
    const Case cases[] = {
        {"empty file", "", "missing key `api_endpoint`"},
        {"endpoint only", "api_endpoint = \"e\"\n", "missing key `api_key`"},
        {"key only", "api_key = \"k\"\n", "missing key `api_endpoint`"},
        {"key a number", "api_endpoint = \"e\"\napi_key = 5\n",
         "`api_key`: expected a string, found integer"},
        {"endpoint a table", "api_key = \"k\"\n[api_endpoint]\nx = 1\n", "`api_endpoint`: expected a string"},
        {"first fault in document order", "api_key = true\napi_endpoint = 1\n", "`api_key`"},
        {"keys only inside a table", "[server]\napi_endpoint = \"e\"\napi_key = \"k\"\n", "missing key"},
        {"syntax error", "api_endpoint = \"e\napi_key = \"k\"\n", ""},
        {"duplicate key", "api_endpoint = \"e\"\napi_endpoint = \"f\"\napi_key = \"k\"\n", "redefine"},
        {"not TOML", "{\"api_endpoint\": \"e\", \"api_key\": \"k\"}", ""},
        {"invalid UTF-8", "api_endpoint = \"\xff\"\napi_key = \"k\"\n", ""},
        // Characters beyond ASCII stand only in strings and comments.
        {"non-ASCII bare value", "api_endpoint = \"e\"\napi_key = \xc3\xa9\n", ""},
        {"non-ASCII after a value", "api_endpoint = \"e\"\xef\xbb\x9e\napi_key = \"k\"\n", ""},
        {"non-ASCII bare key", "\xd0\x96 = 1\napi_endpoint = \"e\"\napi_key = \"k\"\n", ""},
        {"non-ASCII at the start", "\xef\xbb\x9e", ""},
        {"non-ASCII after a closed multi-line string",
         "api_endpoint = '''e''''' \xe3\x80\x80\napi_key = \"k\"\n", ""},
        {"non-ASCII escaped in a multi-line string",
         "api_endpoint = \"\"\"\\\xc3\xa9\"\"\"\napi_key = \"k\"\n", ""},
        {"non-ASCII inside a faulty value",
         "api_endpoint = 0712-4e4-27T0:372:p\\\"\xc6\xa2\"\napi_key = \"k\"\n", ""},
    };
    for (const Case& c : cases) {
        auto config = parse_config_toml(c.text);
        ASSERT_FALSE(config) << c.name;
        const auto& chain = config.error().chain();
        // Checked before the entries are indexed; a chain of another length ends the test here.
        ASSERT_EQ(chain.size(), 2u) << c.name;
        EXPECT_EQ(chain[0], PARSE_MESSAGE) << c.name;
        EXPECT_FALSE(chain[1].empty()) << c.name;
        EXPECT_NE(chain[1].find(c.cause_part), std::string::npos) << c.name << ": " << chain[1];
    }
}

// Puts the separator between the parts and not at the ends: "x" three times with "." gives
// "x.x.x", which is a valid dotted key. A count of zero gives an empty string.
std::string repeated(std::string_view part, size_t count, std::string_view separator = "") {
    std::string out;
    for (size_t i = 0; i < count; ++i) {
        if (i) out += separator;
        out += part;
    }
    return out;
}

// A complete file on its own, so a refusal below can't come from a missing key. It has to stand
// before any table header, or its keys would belong to that table.
const std::string BOTH_KEYS = "api_endpoint = \"e\"\napi_key = \"k\"\n";

// The parser recurses per level, so a deep file must be refused before it
// reaches the parser; what only looks deep (inside strings and comments, or
// long but flat) still loads.
TEST(ConfigReader, RefusesDeepOrHugeFilesBeforeParsing) {
    struct Case {
        const char* name;
        std::string text;
        std::string cause_part;
    };
    // The depth is a sum over everything that encloses a value: a header of 70 names and a key of
    // 70 parts are each within 128 but make 140 together. A dot inside quotes separates nothing,
    // so "a.b" . 'c' counts as two parts, and 100 repeats make 200. An array-of-tables header is
    // refused at 128 names already, so more than its names counts. The oversized file is one flat
    // comment, which leaves size as the only reason to refuse it.
    const Case refused[] = {
        {"dotted key of 45,000 parts", BOTH_KEYS + repeated("x", 45'000, ".") + " = 1\n",
         "nest deeper than 128"},
        {"dotted key with blanks and quoted parts",
         BOTH_KEYS + repeated("\"a.b\" . 'c'", 100, " . ") + " = 1\n", "nest deeper"},
        {"after a byte-order mark", "\xEF\xBB\xBF" + repeated("x", 200, ".") + " = 1\n" + BOTH_KEYS,
         "nest deeper"},
        {"table header", BOTH_KEYS + "[" + repeated("t", 129, ".") + "]\nx = 1\n", "nest deeper"},
        {"array-of-tables header", BOTH_KEYS + "[[" + repeated("t", 128, ".") + "]]\n", "nest deeper"},
        {"header and key together",
         BOTH_KEYS + "[" + repeated("t", 70, ".") + "]\n" + repeated("k", 70, ".") + " = 1\n", "nest deeper"},
        {"nested arrays", BOTH_KEYS + "x = " + repeated("[", 200) + repeated("]", 200) + "\n", "nest deeper"},
        {"nested inline tables", BOTH_KEYS + "x = " + repeated("{a=", 200) + "1" + repeated("}", 200) + "\n",
         "nest deeper"},
        {"dotted key in an inline table in an array",
         BOTH_KEYS + "x = [{" + repeated("k", 130, ".") + " = 1}]\n", "nest deeper"},
        {"larger than 1 MiB", BOTH_KEYS + "# " + std::string(1 << 20, 'c') + "\n", "larger than 1 MiB"},
    };
    for (const Case& c : refused) {
        auto config = parse_config_toml(c.text);
        ASSERT_FALSE(config) << c.name;
        const auto& chain = config.error().chain();
        ASSERT_EQ(chain.size(), 2u) << c.name;
        EXPECT_EQ(chain[0], PARSE_MESSAGE) << c.name;
        // Asking for the depth or size wording proves that the limit refused the file, and not
        // some syntax error met later.
        EXPECT_NE(chain[1].find(c.cause_part), std::string::npos) << c.name << ": " << chain[1];
    }

    // These guard against a depth count that is too eager. Escaped quotes must not end a string,
    // and a multi-line string may close with five quotes in a row, two of them content. Dots in
    // 5000 floats are not key parts, and depth must fall back after each key or header. The last
    // file is exactly 1 MiB: 33 bytes of keys, 2 for the comment start, 1,048,540 letters and a
    // line feed make 1,048,576, so the limit itself is still accepted.
    const Case loaded[] = {
        {"brackets and dots in strings",
         "api_endpoint = \"" + repeated("a.[{\\\"", 2000) + "\"\napi_key = '" + repeated("b.[{\\", 2000) +
             "'\n",
         ""},
        {"in multi-line strings",
         "x = \"\"\"\n" + repeated("[.{\"\"\n", 500) + "\"\"\"\"\"\ny = '''" + repeated("[.{''\n", 500) +
             "'''''\n" + BOTH_KEYS,
         ""},
        {"in comments", repeated("# a.b.[[{\n", 500) + BOTH_KEYS, ""},
        {"a long flat array of floats", "x = [" + repeated("1.5", 5000, ", ") + "]\n" + BOTH_KEYS, ""},
        {"many short dotted keys", BOTH_KEYS + "s.t.u = 1\n[a.b]\nc.d = 1\n[[e.f]]\n", ""},
        {"120 levels", BOTH_KEYS + "[" + repeated("t", 60, ".") + "]\n" + repeated("k", 60, ".") + " = 1\n",
         ""},
        {"100 nested arrays", "x = " + repeated("[", 100) + repeated("]", 100) + "\n" + BOTH_KEYS, ""},
        {"just under 1 MiB", BOTH_KEYS + "# " + std::string((1 << 20) - BOTH_KEYS.size() - 3, 'c') + "\n",
         ""},
    };
    for (const Case& c : loaded) {
        auto config = parse_config_toml(c.text);
        ASSERT_TRUE(config) << c.name << ": " << config.error().to_string();
    }
}

// A key counts as set unless, after trimming, it is empty or equals the placeholder. Trimming
// covers Unicode blanks too, while the comparison respects case and wants the whole text. The
// reader keeps blanks as they are, so a padded placeholder loads without error and is turned down
// only by this rule.
TEST(ConfigRule, NotConfiguredKeys) {
    struct Case {
        std::string key;
        bool configured;
    };
    const Case cases[] = {
        {"", false},
        {"   ", false},
        {"\t\n\r ", false},
        {"\xe3\x80\x80\xc2\xa0", false},  // ideographic space, no-break space
        {"your-api-key-here", false},
        {"  your-api-key-here\t", false},
        {"\xe2\x80\x83your-api-key-here\n", false},
        {"YOUR-API-KEY-HERE", true},
        {"Your-api-key-here", true},
        {"your-api-key-here2", true},
        {"my your-api-key-here", true},
        {"your-api-key", true},
        {"k", true},
        {" sk-123 ", true},
    };
    for (const Case& c : cases) {
        // The brackets in the message make a key of nothing but blanks visible when a case fails.
        EXPECT_EQ(is_configured(Config{"https://e/api", c.key}), c.configured) << "[" << c.key << "]";
    }
}

}  // namespace
}  // namespace orv
