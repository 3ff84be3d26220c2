/*
 * Creates the settings window, fills its controls from the stored files and runs the message loop
 * until the window is destroyed. settings_main resets the thread's state and creates the window;
 * WM_CREATE arrives during that call, and on_create makes the fonts and controls and records their
 * handles in the state. Later messages pass through settings_wnd_proc to handle_message, which
 * switches tabs, moves controls, paints, or hands over to save_and_close. Save reads the controls
 * back through the same state, so handles must stay in table order. WM_DESTROY posts the quit
 * message that ends the loop.
 */
#include <windows.h>
#include <commctrl.h>

#include <string>

#include "base/message_box.h"
#include "base/program_start.h"
#include "base/system_text.h"
#include "bin/settings/desktop_shortcuts.h"
#include "bin/settings/settings_controls.h"
#include "bin/settings/settings_window.h"
#include "config.h"
#include "settings.h"
#include "ui/window.h"

namespace orv {

// The table's style values are portable copies of the Windows ones; a difference stops the build
// here instead of creating controls with wrong styles.
static_assert(control_style::CHILD == WS_CHILD && control_style::VISIBLE == WS_VISIBLE &&
              control_style::CLIP_SIBLINGS == WS_CLIPSIBLINGS && control_style::TAB_STOP == WS_TABSTOP &&
              control_style::AUTO_HSCROLL == ES_AUTOHSCROLL && control_style::PASSWORD == ES_PASSWORD &&
              control_style::AUTO_CHECKBOX == BS_AUTOCHECKBOX &&
              control_style::DROP_DOWN_LIST == CBS_DROPDOWNLIST &&
              control_style::PUSH_BUTTON == BS_PUSHBUTTON &&
              control_style::EX_CLIENT_EDGE == WS_EX_CLIENTEDGE);

namespace {

constexpr wchar_t SETTINGS_CLASS_NAME[] = L"OrvindaleSettingsClass";
constexpr wchar_t SETTINGS_WINDOW_TITLE[] = L"Orvindale Settings";
// Without WS_THICKFRAME or WS_MAXIMIZEBOX the user can't drag or maximise the window to another
// size. WS_VISIBLE is left out too, so the window appears only when settings_main shows it, with
// its controls in place.
constexpr DWORD SETTINGS_WINDOW_STYLE = WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
// SWP_NOZORDER makes SetWindowPos ignore its insert-after argument, which is why the callers pass
// nullptr there.
constexpr UINT MOVE_FLAGS = SWP_NOZORDER | SWP_NOACTIVATE;

// Each thread has its own copy, so the window must be created, pumped and saved on one thread.
thread_local SettingsWindowState state;

// A positive height asks for a cell height, internal leading included, not a character height.
UniqueFont make_font(int height, int weight) {
    return UniqueFont(CreateFontW(height, 0, 0, 0, weight, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                                  OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, PROOF_QUALITY,
                                  DEFAULT_PITCH | FF_DONTCARE, L"Segoe UI"));
}

// For a child window the menu argument carries the control's id, which comes back in WM_COMMAND
// and in NMHDR::idFrom. The fonts must exist before the first call.
HWND create_control(HWND window, HINSTANCE instance, const ControlSpec& spec) {
    const std::wstring class_name = widen(spec.class_name);
    const std::wstring text = widen(spec.text);
    HWND control =
        CreateWindowExW(spec.ex_style, class_name.c_str(), text.empty() ? nullptr : text.c_str(), spec.style,
                        spec.rect.x, spec.rect.y, spec.rect.width, spec.rect.height, window,
                        reinterpret_cast<HMENU>(static_cast<INT_PTR>(spec.id)), instance, nullptr);
    // The control only borrows the font; the state owns it.
    HFONT font = spec.bold ? state.bold_font.get() : state.normal_font.get();
    SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
    // Items are appended in table order, as the list style has no CBS_SORT, so an item's index in
    // the box is its index in the table. The box copies each string, so the local text may go.
    for (const auto item : spec.items) {
        const std::wstring item_text = widen(item);
        SendMessageW(control, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item_text.c_str()));
    }
    return control;
}

// A new checkbox starts unchecked, so only the checked case needs a message.
void set_checked(HWND control, bool checked) {
    if (checked) SendMessageW(control, BM_SETCHECK, BST_CHECKED, 0);
}

void select_item(HWND control, int item) {
    SendMessageW(control, CB_SETCURSEL, item, 0);
}

// The state each control starts in, from the loaded files.
void set_initial_state(HWND control, int id, const AppSettings& settings) {
    switch (id) {
        case CONTROL_ID_API_KEY:
            // Kept even when the configuration doesn't load, so that Save can still read a typed
            // key.
            state.api_key_edit = control;
            // The key as stored, untrimmed; a file that does not load
            // leaves the box empty and is not reported here.
            if (const auto config = load_config()) {
                // save_and_close compares the box with this text exactly. If loading fails it
                // stays empty, so a box left empty counts as unedited and the broken file is kept,
                // while a typed key counts as an edit.
                state.api_key_shown = widen(config->api_key);
                SetWindowTextW(control, state.api_key_shown.c_str());
            }
            break;
        case CONTROL_ID_OPEN_BROWSER:
            set_checked(control, settings.general.open_browser);
            break;
        case CONTROL_ID_COPY_TO_CLIPBOARD:
            set_checked(control, settings.general.copy_to_clipboard);
            break;
        case CONTROL_ID_PLAY_SOUND:
            set_checked(control, settings.general.play_sound);
            break;
        case CONTROL_ID_IMAGE_COMPRESSION:
            select_item(control, compression_item(settings.general.image_compression));
            break;
        case CONTROL_ID_DESKTOP_SHORTCUTS:
            // Not taken from `settings`: the shortcuts themselves are the record of this choice.
            set_checked(control, desktop_shortcuts_present());
            break;
        case CONTROL_ID_MAX_RESOLUTION:
            select_item(control, resolution_item(settings.video.max_resolution));
            break;
        case CONTROL_ID_MAX_FPS:
            select_item(control, fps_item(settings.video.max_fps));
            break;
        case CONTROL_ID_RECORD_SYSTEM_AUDIO:
            set_checked(control, settings.video.record_system_audio);
            break;
        case CONTROL_ID_RECORD_MIC_AUDIO:
            set_checked(control, settings.video.record_mic_audio);
            break;
        case CONTROL_ID_HOTKEY_SCREENSHOT:
        case CONTROL_ID_HOTKEY_VIDEO: {
            const std::string& text =
                id == CONTROL_ID_HOTKEY_SCREENSHOT ? settings.hotkeys.screenshot : settings.hotkeys.video;
            // Set while the edit control's own procedure is still in place. Until base_edit_proc
            // is known, hotkey_edit_wnd_proc would pass WM_SETTEXT to DefWindowProcW, and the edit
            // control wouldn't take the text.
            SetWindowTextW(control, widen(text).c_str());
            const auto previous = reinterpret_cast<WNDPROC>(
                SetWindowLongPtrW(control, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&hotkey_edit_wnd_proc)));
            // Both boxes are edit controls: the first one's procedure serves both.
            if (id == CONTROL_ID_HOTKEY_SCREENSHOT && previous) state.base_edit_proc = previous;
            break;
        }
        case CONTROL_ID_SAVE:
            state.save_button = control;
            break;
        case CONTROL_ID_CANCEL:
            state.cancel_button = control;
            break;
        default:
            break;
    }
}

// The names' order fixes the tab indexes, which show_tab compares with 0, 1 and 2.
void create_tab_control(HWND window, HINSTANCE instance, const ControlSpec& spec) {
    state.tab_control = create_control(window, instance, spec);
    int position = 0;
    for (const auto name : SETTINGS_TAB_NAMES) {
        // A local, writable copy, because pszText is not const; the tab control keeps its own copy
        // of the text.
        std::wstring text = widen(name);
        TCITEMW item{};
        item.mask = TCIF_TEXT;
        item.pszText = text.data();
        SendMessageW(state.tab_control, TCM_INSERTITEMW, position++, reinterpret_cast<LPARAM>(&item));
    }
}

void on_create(HWND window) {
    // The fonts come first because create_control sends one to each control it makes.
    state.normal_font = make_font(20, FW_NORMAL);
    state.bold_font = make_font(22, FW_SEMIBOLD);
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    const auto controls = settings_controls();
    create_tab_control(window, instance, controls.front());
    const AppSettings settings = load_settings();

    const auto create_list = [&](ControlList list) {
        std::vector<HWND> handles;
        for (const auto& spec : controls_of(list)) {
            HWND control = create_control(window, instance, spec);
            // Labels and failed (null) handles are stored too. Leaving one out would shift the
            // later ones, and control_place's positions would then name the wrong controls.
            handles.push_back(control);
            set_initial_state(control, spec.id, settings);
        }
        return handles;
    };
    state.general_controls = create_list(ControlList::General);
    state.advanced_controls = create_list(ControlList::Advanced);
    state.hotkey_controls = create_list(ControlList::Hotkeys);
    // Skips the tab control made above, which leaves Save and Cancel as the rows on no list.
    // set_initial_state records their handles.
    for (const auto& spec : controls.subspan(1)) {
        if (spec.list != ControlList::None) continue;
        set_initial_state(create_control(window, instance, spec), spec.id, settings);
    }
}

// Runs only when the selection changes; the first view comes from the VISIBLE bits in the table.
// With no selection (-1) all three lists are hidden.
void show_tab(int selected) {
    const auto show = [](const std::vector<HWND>& list, bool visible) {
        for (HWND control : list) ShowWindow(control, visible ? SW_SHOW : SW_HIDE);
    };
    show(state.general_controls, selected == 0);
    show(state.advanced_controls, selected == 1);
    show(state.hotkey_controls, selected == 2);
}

void move_control(HWND control, const ControlRect& rect) {
    SetWindowPos(control, nullptr, rect.x, rect.y, rect.width, rect.height, MOVE_FLAGS);
}

// The low word is the client width and the high word the height. A minimised window reports 0 x 0,
// for which settings_layout returns nothing, so the controls keep their places.
void on_size(LPARAM lparam) {
    const SettingsLayout layout = settings_layout(LOWORD(lparam), HIWORD(lparam));
    if (layout.tabs && state.tab_control) move_control(state.tab_control, *layout.tabs);
    // Testing `save` covers `cancel` as well, since settings_layout sets the two together.
    if (layout.save && state.save_button && state.cancel_button) {
        move_control(state.save_button, *layout.save);
        move_control(state.cancel_button, *layout.cancel);
    }
}

void draw_text(HDC dc, std::string_view text, const TextRect& where, UINT format) {
    const std::wstring wide = widen(text);
    RECT rect{where.left, where.top, where.right, where.bottom};
    DrawTextW(dc, wide.c_str(), static_cast<int>(wide.size()), &rect, format);
}

// The background must be filled before the text is drawn, or it would cover it. The transparent
// mode keeps the text from painting a box of its own behind the letters.
void on_paint(HWND window) {
    PaintScope paint(window);
    const HDC dc = paint.dc();
    RECT client{};
    GetClientRect(window, &client);
    fill_rect(dc, client, SETTINGS_BACKGROUND);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, to_colorref(SETTINGS_HEADING_COLOUR));
    const SelectScope bold(dc, state.bold_font.get());
    draw_text(dc, SETTINGS_HEADING, SETTINGS_HEADING_RECT, DT_SINGLELINE | DT_VCENTER);
    // Declared after `bold`, so it ends first; both end before `paint`, whose device context they
    // use.
    const SelectScope normal(dc, state.normal_font.get());
    SetTextColor(dc, to_colorref(SETTINGS_VERSION_COLOUR));
    draw_text(dc, settings_version_text(), settings_version_rect(client.right),
              DT_RIGHT | DT_SINGLELINE | DT_VCENTER);
}

LRESULT handle_message(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
        case WM_CREATE:
            on_create(window);
            return 0;
        // The quit message makes GetMessageW return 0, which ends the loop in settings_main.
        case WM_DESTROY:
            state.normal_font.reset();
            state.bold_font.reset();
            PostQuitMessage(0);
            return 0;
        case WM_SIZE:
            on_size(lparam);
            return 0;
        case WM_PAINT:
            on_paint(window);
            return 0;
        // TCN_SELCHANGE is sent after the selection has changed, so TCM_GETCURSEL already gives
        // the new tab.
        case WM_NOTIFY: {
            const auto* header = reinterpret_cast<const NMHDR*>(lparam);
            if (header && header->idFrom == CONTROL_ID_TABS && header->code == TCN_SELCHANGE)
                show_tab(static_cast<int>(SendMessageW(state.tab_control, TCM_GETCURSEL, 0, 0)));
            return 0;
        }
        // save_and_close destroys the window itself, so only Cancel calls DestroyWindow here.
        case WM_COMMAND:
            if (LOWORD(wparam) == CONTROL_ID_SAVE)
                save_and_close(window);
            else if (LOWORD(wparam) == CONTROL_ID_CANCEL)
                DestroyWindow(window);
            return 0;
        // The control erases its background with the returned brush. It is a stock object, so
        // nobody has to delete it.
        case WM_CTLCOLORSTATIC:
        case WM_CTLCOLORBTN:
            SetBkMode(reinterpret_cast<HDC>(wparam), TRANSPARENT);
            return reinterpret_cast<LRESULT>(GetStockObject(LTGRAY_BRUSH));
        // Windows suggests a rectangle in screen coordinates for the new DPI. A change of size
        // then brings a WM_SIZE, and on_size moves the controls.
        case WM_DPICHANGED: {
            const auto* suggested = reinterpret_cast<const RECT*>(lparam);
            SetWindowPos(window, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                         suggested->bottom - suggested->top, MOVE_FLAGS);
            return 0;
        }
        default:
            return DefWindowProcW(window, message, wparam, lparam);
    }
}

Result<HWND> create_settings_window() {
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    // A failed registration shows as the failed creation below.
    register_window_class({SETTINGS_CLASS_NAME, settings_wnd_proc, SETTINGS_CLASS_BACKGROUND});

    // AdjustWindowRectEx grows the wanted client area by the frame and caption, moving left and
    // top below zero. The outer size is therefore the difference of the edges, not right and
    // bottom alone.
    RECT outer{0, 0, SETTINGS_CLIENT_WIDTH, SETTINGS_CLIENT_HEIGHT};
    AdjustWindowRectEx(&outer, SETTINGS_WINDOW_STYLE, FALSE, 0);
    HWND window = CreateWindowExW(0, SETTINGS_CLASS_NAME, SETTINGS_WINDOW_TITLE, SETTINGS_WINDOW_STYLE,
                                  CW_USEDEFAULT, CW_USEDEFAULT, outer.right - outer.left,
                                  outer.bottom - outer.top, nullptr, nullptr, instance, nullptr);
    if (!window) return AppError("Failed to create settings window");
    return window;
}

}  // namespace

SettingsWindowState& settings_window_state() noexcept {
    return state;
}

// Assigning a fresh state releases the fonts held before, but it only forgets window handles and
// destroys no window. Calling it after creation would lose the controls that Save and WM_SIZE
// need.
void reset_settings_window_state() {
    state = SettingsWindowState{};
}

// An exception must not pass into the system code that called this procedure. For WM_CREATE, 0
// lets creation go on, so the window can open with only some of its controls; control_at gives
// null for those not in the lists.
LRESULT CALLBACK settings_wnd_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept {
    try {
        return handle_message(window, message, wparam, lparam);
    } catch (...) {
        // Out of memory inside a handler: the message counts as handled.
        return 0;
    }
}

int settings_main() {
    // DPI awareness has to be set before the process makes its first window.
    make_dpi_aware();
    // Registers the tab control's class; without it the table's "SysTabControl32" row may not be
    // created.
    INITCOMMONCONTROLSEX common_controls{sizeof common_controls, ICC_TAB_CLASSES};
    InitCommonControlsEx(&common_controls);
    reset_settings_window_state();
    const auto window = create_settings_window();
    if (!window) {
        write_standard_error("Error: " + window.error().to_string() + "\n");
        return 1;
    }
    ShowWindow(*window, SW_SHOW);
    MSG message;
    // GetMessageW gives 0 for the quit message and -1 on failure; both end the loop, and the exit
    // code is 0 either way.
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return 0;
}

}  // namespace orv
