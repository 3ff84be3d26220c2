#include "settings.h"

#include <nlohmann/json.hpp>

#include <array>
#include <limits>
#include <variant>
#include <vector>

#include "strict_json.h"
#include "text.h"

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

void append_json_string(std::string& out, std::string_view text) {
    static constexpr char hex[] = "0123456789abcdef";
    out += '"';
    for (const char c : text) {
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\b': out += "\\b"; break;
            case '\f': out += "\\f"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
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

std::string_view bool_text(bool value) { return value ? "true" : "false"; }

}  // namespace

HotkeySettings default_hotkey_settings() { return HotkeySettings{"PrintScreen", "Ctrl + PrintScreen"}; }

std::optional<AppSettings> parse_settings_json(std::string_view text) {
    if (!is_valid_utf8(text)) return std::nullopt;
    if (strict_json_fault(text)) return std::nullopt;
    SettingsReader reader;
    reader.settings.hotkeys = default_hotkey_settings();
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
