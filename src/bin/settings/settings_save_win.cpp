#include <optional>
#include <string>

#include "base/file_io.h"
#include "base/system_text.h"
#include "base/text.h"
#include "bin/settings/desktop_shortcuts.h"
#include "bin/settings/settings_controls.h"
#include "bin/settings/settings_window.h"
#include "config.h"
#include "pipe.h"
#include "settings.h"

namespace orv {
namespace {

// The control with `id`, found where the controls table puts it in its
// tab's list; null when the list is shorter.
HWND control_at(int id) {
    const auto place = control_place(id);
    if (!place) return nullptr;
    const SettingsWindowState& state = settings_window_state();
    const std::vector<HWND>* list = nullptr;
    switch (place->list) {
        case ControlList::General:
            list = &state.general_controls;
            break;
        case ControlList::Advanced:
            list = &state.advanced_controls;
            break;
        case ControlList::Hotkeys:
            list = &state.hotkey_controls;
            break;
        case ControlList::None:
            return nullptr;
    }
    return place->position < list->size() ? (*list)[place->position] : nullptr;
}

// A box's whole text, as the box holds it.
std::wstring window_text_wide(HWND control) {
    const int length = GetWindowTextLengthW(control);
    std::wstring text(static_cast<size_t>(length > 0 ? length : 0) + 1, L'\0');
    const int got = GetWindowTextW(control, text.data(), static_cast<int>(text.size()));
    text.resize(got > 0 ? static_cast<size_t>(got) : 0);
    return text;
}

// A box's whole text; invalid UTF-16 becomes U+FFFD.
std::string window_text(HWND control) {
    return narrow(window_text_wide(control));
}

bool is_file(const std::wstring& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// What Save does with a config.toml that exists but does not load.
enum class BrokenConfig { Keep, Replace };

// A config.toml file that does not load may hold the user's key and
// endpoint: it is replaced only for a key the user edited, and only once
// its bytes are kept beside it as config.toml.invalid (the latest only).
// Anything else in its place (a folder) holds nothing to keep.
Result<BrokenConfig> keep_broken_config(bool key_edited) {
    const std::wstring path = config_path();
    if (!is_file(path)) return BrokenConfig::Replace;
    if (!key_edited) return BrokenConfig::Keep;
    const std::string failure = "Failed to keep the old file as " + quote_path(narrow(path + L".invalid"));
    auto bytes = read_file(path);
    if (!bytes) return error_with_cause(failure, std::move(bytes).error());
    if (auto kept = write_file_atomically(path + L".invalid", *bytes); !kept)
        return error_with_cause(failure, std::move(kept).error());
    return BrokenConfig::Replace;
}

// Reads a checkbox into `target`; a missing control leaves the default.
void read_check(int id, bool& target) {
    if (HWND control = control_at(id)) target = SendMessageW(control, BM_GETCHECK, 0, 0) == BST_CHECKED;
}

int selected_item(HWND control) {
    return static_cast<int>(SendMessageW(control, CB_GETCURSEL, 0, 0));
}

}  // namespace

void read_general_tab(GeneralSettings& general) {
    read_check(CONTROL_ID_OPEN_BROWSER, general.open_browser);
    read_check(CONTROL_ID_COPY_TO_CLIPBOARD, general.copy_to_clipboard);
    read_check(CONTROL_ID_PLAY_SOUND, general.play_sound);
    if (HWND compression = control_at(CONTROL_ID_IMAGE_COMPRESSION))
        general.image_compression = std::string(compression_for_item(selected_item(compression)));
    // On every save, before settings.json is written: the shortcuts are the
    // only record of this choice.
    if (HWND shortcuts = control_at(CONTROL_ID_DESKTOP_SHORTCUTS))
        set_desktop_shortcuts(SendMessageW(shortcuts, BM_GETCHECK, 0, 0) == BST_CHECKED);
}

void read_advanced_tab(VideoSettings& video) {
    if (HWND resolution = control_at(CONTROL_ID_MAX_RESOLUTION))
        video.max_resolution = resolution_for_item(selected_item(resolution));
    if (HWND fps = control_at(CONTROL_ID_MAX_FPS)) video.max_fps = fps_for_item(selected_item(fps));
    read_check(CONTROL_ID_RECORD_SYSTEM_AUDIO, video.record_system_audio);
    read_check(CONTROL_ID_RECORD_MIC_AUDIO, video.record_mic_audio);
}

void read_hotkeys_tab(HotkeySettings& hotkeys) {
    if (HWND screenshot = control_at(CONTROL_ID_HOTKEY_SCREENSHOT))
        hotkeys.screenshot = hotkey_text_for_box(window_text(screenshot), hotkeys.screenshot);
    if (HWND video = control_at(CONTROL_ID_HOTKEY_VIDEO))
        hotkeys.video = hotkey_text_for_box(window_text(video), hotkeys.video);
}

void save_and_close(HWND window) {
    // Built afresh from the defaults, not from what the window loaded.
    AppSettings settings;
    std::optional<std::string> message;

    if (HWND key_box = settings_window_state().api_key_edit) {
        const std::wstring box_text = window_text_wide(key_box);
        const std::string key(trim_unicode_whitespace(narrow(box_text)));
        auto loaded = load_config();
        Result<BrokenConfig> broken = BrokenConfig::Replace;
        if (!loaded) broken = keep_broken_config(box_text != settings_window_state().api_key_shown);
        if (!broken) {
            message = "Failed to save config.toml:\n" + broken.error().to_string();
        } else if (*broken == BrokenConfig::Replace) {
            // A file that does not load is replaced by the default one with
            // the typed key.
            Config config = loaded ? std::move(*loaded) : default_config();
            config.api_key = key;
            if (const auto saved = save_config(config); !saved)
                message = "Failed to save config.toml:\n" + saved.error().to_string();
        }
    }
    read_general_tab(settings.general);
    read_advanced_tab(settings.video);
    read_hotkeys_tab(settings.hotkeys);
    // The configuration's message, when set, is the one shown.
    if (const auto saved = save_settings(settings); !saved && !message)
        message = "Failed to save settings.json:\n" + saved.error().to_string();

    if (message) {
        MessageBoxW(window, widen(*message).c_str(), L"Orvindale Settings Error", MB_OK | MB_ICONERROR);
    }
    // After settings.json is on disk; no daemon is not an error.
    send_pipe_command(static_cast<uint8_t>(PipeCommand::ReloadSettings));
    DestroyWindow(window);
}

}  // namespace orv
