#include "settings.h"

#include <nlohmann/json.hpp>

#include <array>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <variant>
#include <vector>

#include "base/text.h"
#include "strict_json.h"

namespace orv {
namespace {

// The four records a file can hold, each in object or array form.
enum class Record { App, General, Video, Hotkeys };

// Where a JSON value lands: a field of the record being built, a nested
// section, or nowhere (a member of another name, skipped whatever it holds).
using BoolField = bool*;
using TextField = std::string*;
using CountField = uint32_t*;
struct SectionField {
    Record record;
};
struct Skipped {};
using Target = std::variant<Skipped, BoolField, TextField, CountField, SectionField>;

struct Member {
    std::string_view name;
    Target target;
};

// The members of a record in the order of the file (and of the array form).
std::vector<Member> members_of(Record record, AppSettings& s) {
    switch (record) {
        case Record::App:
            return {{"general", SectionField{Record::General}},
                    {"video", SectionField{Record::Video}},
                    {"hotkeys", SectionField{Record::Hotkeys}}};
        case Record::General:
            return {{"open_browser", &s.general.open_browser},
                    {"copy_to_clipboard", &s.general.copy_to_clipboard},
                    {"play_sound", &s.general.play_sound},
                    {"image_compression", &s.general.image_compression}};
        case Record::Video:
            return {{"max_resolution", &s.video.max_resolution},
                    {"max_fps", &s.video.max_fps},
                    {"record_system_audio", &s.video.record_system_audio},
                    {"record_mic_audio", &s.video.record_mic_audio}};
        case Record::Hotkeys:
            return {{"screenshot", &s.hotkeys.screenshot}, {"video", &s.hotkeys.video}};
    }
    return {};
}

// Builds the record from the parser's events and refuses the first value
// that breaks the file's rules; a refusal stops the parse, so a file that
// fails yields nothing.
class SettingsReader final : public nlohmann::json_sax<nlohmann::json> {
public:
    AppSettings settings;
    bool finished = false;

    bool null() override { return skipped_only(); }
    bool boolean(bool value) override {
        if (skip_depth_ > 0) return true;
        auto target = next_target();
        if (!target) return false;
        if (auto* field = std::get_if<BoolField>(&*target)) {
            **field = value;
            return true;
        }
        return std::holds_alternative<Skipped>(*target);
    }
    bool number_integer(number_integer_t) override {
        // Only negative numbers arrive here.
        return skipped_only();
    }
    bool number_unsigned(number_unsigned_t value) override {
        if (skip_depth_ > 0) return true;
        auto target = next_target();
        if (!target) return false;
        if (auto* field = std::get_if<CountField>(&*target)) {
            if (value > std::numeric_limits<uint32_t>::max()) return false;
            **field = static_cast<uint32_t>(value);
            return true;
        }
        return std::holds_alternative<Skipped>(*target);
    }
    bool number_float(number_float_t, const string_t&) override { return skipped_only(); }
    bool string(string_t& value) override {
        if (skip_depth_ > 0) return true;
        auto target = next_target();
        if (!target) return false;
        if (auto* field = std::get_if<TextField>(&*target)) {
            **field = std::move(value);
            return true;
        }
        return std::holds_alternative<Skipped>(*target);
    }
    bool binary(binary_t&) override { return false; }

    bool start_object(std::size_t) override { return open(false); }
    bool start_array(std::size_t) override { return open(true); }
    bool end_object() override { return close(); }
    bool end_array() override { return close(); }

    bool key(string_t& name) override {
        if (skip_depth_ > 0) return true;
        Frame& frame = frames_.back();
        frame.pending = Skipped{};
        for (size_t i = 0; i < frame.members.size(); ++i) {
            if (frame.members[i].name != name) continue;
            if (frame.seen[i]) return false;  // a known member given twice
            frame.seen[i] = true;
            frame.pending = frame.members[i].target;
        }
        return true;
    }

    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
        return false;
    }

private:
    struct Frame {
        std::vector<Member> members;
        std::array<bool, 4> seen{};
        bool is_array = false;
        size_t index = 0;
        Target pending;
    };

    // The target of the value that starts now, or nothing when the value
    // cannot stand here at all.
    std::optional<Target> next_target() {
        if (frames_.empty()) {
            if (finished) return std::nullopt;
            return Target{SectionField{Record::App}};
        }
        Frame& frame = frames_.back();
        if (!frame.is_array) return frame.pending;
        // An array longer than its record has members is refused.
        if (frame.index >= frame.members.size()) return std::nullopt;
        return frame.members[frame.index++].target;
    }

    // Null, negative and fractional numbers fit no member; they pass only
    // where the value is skipped.
    bool skipped_only() {
        if (skip_depth_ > 0) return true;
        auto target = next_target();
        return target && std::holds_alternative<Skipped>(*target);
    }

    bool open(bool is_array) {
        if (skip_depth_ > 0) {
            ++skip_depth_;
            return true;
        }
        auto target = next_target();
        if (!target) return false;
        if (std::holds_alternative<Skipped>(*target)) {
            skip_depth_ = 1;
            return true;
        }
        auto* section = std::get_if<SectionField>(&*target);
        if (!section) return false;
        Frame frame;
        frame.members = members_of(section->record, settings);
        frame.is_array = is_array;
        frames_.push_back(std::move(frame));
        return true;
    }

    bool close() {
        if (skip_depth_ > 0) {
            --skip_depth_;
            return true;
        }
        frames_.pop_back();
        if (frames_.empty()) finished = true;
        return true;
    }

    std::vector<Frame> frames_;
    size_t skip_depth_ = 0;
};

// Two kinds of value are well-formed JSON that the parser refuses outright:
// a number beyond a double's range and a string with a lone surrogate escape.
// Before parsing, each is replaced by a token that the reading rules treat
// the same way wherever it stands: a number by another number with an
// exponent (skipped, or refused by every known member), a string by null
// (skipped, or refused by every known member: no UTF-8 text holds a lone
// surrogate) and a member name by "" (a name of no known member). Anything
// malformed is left as it is for the parser to refuse.
bool is_hex(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// The escape "\uXXXX" at i (pointing at the backslash), or -1.
long unicode_escape_at(std::string_view text, size_t i) {
    if (i + 6 > text.size() || text[i] != '\\' || text[i + 1] != 'u') return -1;
    for (size_t k = i + 2; k < i + 6; ++k) {
        if (!is_hex(text[k])) return -1;
    }
    return std::strtol(std::string(text.substr(i + 2, 4)).c_str(), nullptr, 16);
}

// The end of the string that opens at `open` (one past its closing quote),
// or npos when it does not close; `lone` tells whether it holds a lone
// surrogate escape and is otherwise well-formed.
size_t scan_string(std::string_view text, size_t open, bool& lone) {
    lone = false;
    bool malformed = false;
    for (size_t i = open + 1; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '"') {
            if (malformed) lone = false;
            return i + 1;
        }
        if (static_cast<unsigned char>(c) < 0x20) malformed = true;
        if (c != '\\') continue;
        if (i + 1 >= text.size()) return std::string_view::npos;
        const long unit = unicode_escape_at(text, i);
        if (unit < 0) {
            ++i;
            if (std::string_view("\"\\/bfnrt").find(text[i]) == std::string_view::npos) malformed = true;
            continue;
        }
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            const long next = unicode_escape_at(text, i + 6);
            if (next >= 0xDC00 && next <= 0xDFFF) {
                i += 11;
                continue;
            }
            lone = true;
        } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
            lone = true;
        }
        i += 5;
    }
    return std::string_view::npos;
}

// Whether the text is exactly one number by JSON's grammar.
bool is_json_number(std::string_view n) {
    size_t i = 0;
    if (i < n.size() && n[i] == '-') ++i;
    if (i >= n.size()) return false;
    if (n[i] == '0') {
        ++i;
    } else if (is_digit(n[i])) {
        while (i < n.size() && is_digit(n[i])) ++i;
    } else {
        return false;
    }
    if (i < n.size() && n[i] == '.') {
        ++i;
        if (i >= n.size() || !is_digit(n[i])) return false;
        while (i < n.size() && is_digit(n[i])) ++i;
    }
    if (i < n.size() && (n[i] == 'e' || n[i] == 'E')) {
        ++i;
        if (i < n.size() && (n[i] == '+' || n[i] == '-')) ++i;
        if (i >= n.size() || !is_digit(n[i])) return false;
        while (i < n.size() && is_digit(n[i])) ++i;
    }
    return i == n.size();
}

bool is_number_char(char c) {
    return is_digit(c) || c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E';
}

bool is_json_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

std::optional<std::string> neutralise_unparsable_values(std::string_view text) {
    std::string out;
    bool changed = false;
    size_t copied = 0;  // text before this is in `out`
    const auto replace = [&](size_t begin, size_t end, std::string_view with) {
        out.append(text.substr(copied, begin - copied));
        out.append(with);
        copied = end;
        changed = true;
    };
    size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (c == '"') {
            bool lone = false;
            const size_t end = scan_string(text, i, lone);
            if (end == std::string_view::npos) break;
            if (lone) {
                size_t after = end;
                while (after < text.size() && is_json_space(text[after])) ++after;
                const bool is_name = after < text.size() && text[after] == ':';
                replace(i, end, is_name ? "\"\"" : "null");
            }
            i = end;
        } else if (is_number_char(c)) {
            size_t end = i;
            while (end < text.size() && is_number_char(text[end])) ++end;
            const std::string_view number = text.substr(i, end - i);
            if (is_json_number(number) && std::isinf(std::strtod(std::string(number).c_str(), nullptr))) {
                replace(i, end, "0e0");
            }
            i = end;
        } else {
            ++i;
        }
    }
    if (!changed) return std::nullopt;
    out.append(text.substr(copied));
    return out;
}

void append_json_string(std::string& out, std::string_view text) {
    static constexpr char hex[] = "0123456789abcdef";
    out += '"';
    for (const char c : text) {
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\b':
                out += "\\b";
                break;
            case '\f':
                out += "\\f";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (static_cast<unsigned char>(c) < 0x20) {
                    out += "\\u00";
                    out += hex[static_cast<unsigned char>(c) >> 4];
                    out += hex[static_cast<unsigned char>(c) & 0xF];
                } else {
                    out += c;
                }
        }
    }
    out += '"';
}

std::string_view bool_text(bool value) {
    return value ? "true" : "false";
}

}  // namespace

std::optional<AppSettings> parse_settings_json(std::string_view text) {
    if (!is_valid_utf8(text)) return std::nullopt;
    if (strict_json_fault(text)) return std::nullopt;
    const std::optional<std::string> neutralised = neutralise_unparsable_values(text);
    if (neutralised) text = *neutralised;
    SettingsReader reader;
    const bool ok = nlohmann::json::sax_parse(text.begin(), text.end(), &reader,
                                              nlohmann::json::input_format_t::json, /*strict=*/true,
                                              /*ignore_comments=*/false);
    if (!ok || !reader.finished) return std::nullopt;
    return std::move(reader.settings);
}

std::string write_settings_json(const AppSettings& s) {
    std::string out;
    const auto line = [&out](std::string_view indent, std::string_view name, std::string_view value,
                             bool more) {
        out += indent;
        append_json_string(out, name);
        out += ": ";
        out += value;
        if (more) out += ',';
        out += '\n';
    };
    const auto text = [](std::string_view value) {
        std::string quoted;
        append_json_string(quoted, value);
        return quoted;
    };
    out += "{\n";
    out += "  \"general\": {\n";
    line("    ", "open_browser", bool_text(s.general.open_browser), true);
    line("    ", "copy_to_clipboard", bool_text(s.general.copy_to_clipboard), true);
    line("    ", "play_sound", bool_text(s.general.play_sound), true);
    line("    ", "image_compression", text(s.general.image_compression), false);
    out += "  },\n";
    out += "  \"video\": {\n";
    line("    ", "max_resolution", text(s.video.max_resolution), true);
    line("    ", "max_fps", std::to_string(s.video.max_fps), true);
    line("    ", "record_system_audio", bool_text(s.video.record_system_audio), true);
    line("    ", "record_mic_audio", bool_text(s.video.record_mic_audio), false);
    out += "  },\n";
    out += "  \"hotkeys\": {\n";
    line("    ", "screenshot", text(s.hotkeys.screenshot), true);
    line("    ", "video", text(s.hotkeys.video), false);
    out += "  }\n";
    out += "}";
    return out;
}

}  // namespace orv
