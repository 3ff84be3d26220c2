#include "config.h"

#include <toml++/toml.h>

#include <array>
#include <optional>

#include "text.h"

namespace orv {
namespace {

constexpr std::string_view PARSE_MESSAGE =
    "Failed to parse config.toml. Ensure it contains api_endpoint and api_key.";

bool is_control(char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7F;
}

struct Contents {
    bool double_quote = false;
    bool backslash = false;
    bool single_quote = false;
    bool line_feed = false;
    bool other_control = false;  // a control character other than tab and line feed
    bool three_double_quotes = false;
    bool three_single_quotes = false;
};

Contents scan(std::string_view value) {
    Contents found;
    found.three_double_quotes = value.find("\"\"\"") != std::string_view::npos;
    found.three_single_quotes = value.find("'''") != std::string_view::npos;
    for (const char c : value) {
        if (c == '"') found.double_quote = true;
        else if (c == '\\') found.backslash = true;
        else if (c == '\'') found.single_quote = true;
        else if (c == '\n') found.line_feed = true;
        else if (c != '\t' && is_control(c)) found.other_control = true;
    }
    return found;
}

// A basic string with escapes; in the multi-line form line feeds stand as
// they are and a double quote is escaped only where it would be the third
// in a row.
std::string escaped_basic(std::string_view value, bool multi_line) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out = multi_line ? "\"\"\"\n" : "\"";
    int quotes_in_a_row = 0;
    for (const char c : value) {
        if (c == '"') {
            if (multi_line && quotes_in_a_row < 2) {
                out += c;
                ++quotes_in_a_row;
            } else {
                out += "\\\"";
                quotes_in_a_row = 0;
            }
            continue;
        }
        quotes_in_a_row = 0;
        switch (c) {
            case '\\': out += "\\\\"; break;
            case '\b': out += "\\b"; break;
            case '\t': out += "\\t"; break;
            case '\f': out += "\\f"; break;
            case '\r': out += "\\r"; break;
            case '\n': out += multi_line ? "\n" : "\\n"; break;
            default:
                if (is_control(c)) {
                    out += "\\u00";
                    out += hex[static_cast<unsigned char>(c) >> 4];
                    out += hex[static_cast<unsigned char>(c) & 0xF];
                } else {
                    out += c;
                }
        }
    }
    out += multi_line ? "\"\"\"" : "\"";
    return out;
}

// The first string form that holds the value: the plainest one a person
// editing the file would expect, escapes only as the last resort.
std::string toml_string(std::string_view value) {
    const Contents found = scan(value);
    // The first line feed of a multi-line string is dropped on reading, so a
    // value that holds line feeds starts on the next line.
    const std::string_view lead = found.line_feed ? "\n" : "";
    if (!found.double_quote && !found.backslash && !found.line_feed && !found.other_control) {
        std::string out = "\"";
        for (const char c : value) {
            if (c == '\t') out += "\\t";
            else out += c;
        }
        return out + "\"";
    }
    if (!found.single_quote && !found.line_feed && !found.other_control) {
        return "'" + std::string(value) + "'";
    }
    if (!found.other_control && !found.backslash && !found.three_double_quotes) {
        return "\"\"\"" + std::string(lead) + std::string(value) + "\"\"\"";
    }
    if (!found.other_control && !found.three_single_quotes) {
        return "'''" + std::string(lead) + std::string(value) + "'''";
    }
    return escaped_basic(value, found.line_feed);
}

// The line of a character that TOML allows nowhere but in strings and
// comments: a byte beyond ASCII outside them. toml++ 3.3's white-space test
// reaches an unreachable branch for most such characters, so these
// documents, all of them invalid TOML, are refused before it sees them.
std::optional<size_t> line_of_stray_non_ascii(std::string_view text) {
    enum class State { Normal, Comment, Basic, Literal, MultiLineBasic, MultiLineLiteral };
    State state = State::Normal;
    size_t line = 1;
    size_t i = 0;
    const auto starts = [&](std::string_view delimiter) { return text.substr(i, delimiter.size()) == delimiter; };
    // A multi-line string closes with the last three of up to five quotes.
    const auto close_multi_line = [&](char quote) {
        size_t run = 0;
        while (i + run < text.size() && text[i + run] == quote && run < 5) ++run;
        i += run;
        state = State::Normal;
    };
    while (i < text.size()) {
        const char c = text[i];
        if (c == '\n') ++line;
        switch (state) {
            case State::Normal:
                if (static_cast<unsigned char>(c) >= 0x80) return line;
                if (c == '#') {
                    state = State::Comment;
                } else if (starts("\"\"\"")) {
                    state = State::MultiLineBasic;
                    i += 2;
                } else if (starts("'''")) {
                    state = State::MultiLineLiteral;
                    i += 2;
                } else if (c == '"') {
                    state = State::Basic;
                } else if (c == '\'') {
                    state = State::Literal;
                }
                break;
            case State::Comment:
                if (c == '\n') state = State::Normal;
                break;
            case State::Basic:
                if (c == '\\' && i + 1 < text.size() && text[i + 1] != '\n') ++i;
                else if (c == '"' || c == '\n') state = State::Normal;
                break;
            case State::Literal:
                if (c == '\'' || c == '\n') state = State::Normal;
                break;
            case State::MultiLineBasic:
                if (c == '\\' && i + 1 < text.size() && text[i + 1] != '\n') {
                    ++i;
                } else if (starts("\"\"\"")) {
                    close_multi_line('"');
                    continue;
                }
                break;
            case State::MultiLineLiteral:
                if (starts("'''")) {
                    close_multi_line('\'');
                    continue;
                }
                break;
        }
        ++i;
    }
    return std::nullopt;
}

}  // namespace

Config default_config() { return Config{std::string(DEFAULT_API_ENDPOINT), std::string()}; }

bool is_configured(const Config& config) {
    const std::string_view key = trim_unicode_whitespace(config.api_key);
    return !key.empty() && key != API_KEY_PLACEHOLDER;
}

Result<Config> parse_config_toml(std::string_view text) {
    if (const auto line = line_of_stray_non_ascii(text)) {
        return error_with_cause(std::string(PARSE_MESSAGE),
                                AppError("unexpected character outside a string or comment at line " +
                                         std::to_string(*line)));
    }
    toml::table table;
    try {
        table = toml::parse(text);
    } catch (const toml::parse_error& error) {
        return error_with_cause(std::string(PARSE_MESSAGE), AppError(std::string(error.description())));
    }
    // Walk the two keys in document order, so that the first faulty entry of
    // the file is the one reported.
    struct Entry {
        std::string_view name;
        std::string* out;
        const toml::node* node;
    };
    Config config;
    std::array<Entry, 2> entries{{{"api_endpoint", &config.api_endpoint, table.get("api_endpoint")},
                                  {"api_key", &config.api_key, table.get("api_key")}}};
    if (entries[0].node && entries[1].node &&
        entries[1].node->source().begin < entries[0].node->source().begin) {
        std::swap(entries[0], entries[1]);
    }
    for (const Entry& entry : entries) {
        if (!entry.node) continue;
        const auto* value = entry.node->as_string();
        if (!value) {
            return error_with_cause(std::string(PARSE_MESSAGE),
                                    AppError("invalid type for key `" + std::string(entry.name) +
                                             "`: expected a string, found " +
                                             std::string(toml::impl::node_type_friendly_names[
                                                 static_cast<size_t>(entry.node->type())])));
        }
        *entry.out = value->get();
    }
    for (const Entry& entry : entries) {
        if (!entry.node) {
            return error_with_cause(std::string(PARSE_MESSAGE),
                                    AppError("missing key `" + std::string(entry.name) + "`"));
        }
    }
    return config;
}

std::string write_config_toml(const Config& config) {
    return "api_endpoint = " + toml_string(config.api_endpoint) + "\napi_key = " +
           toml_string(config.api_key) + "\n";
}

}  // namespace orv
