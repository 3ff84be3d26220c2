#include <windows.h>
#include <mmsystem.h>

#include <atomic>
#include <string>

#include "base/message_box.h"
#include "capture.h"
#include "main/capture_action.h"
#include "main/shutter_sound.h"
#include "settings.h"
#include "share_link.h"
#include "upload.h"
#include "video_recorder/recorder.h"

namespace orv {
namespace {

// Overlay state is per thread and the recorder's is per process, so two
// captures in one process would disturb each other.
std::atomic<bool> CAPTURE_RUNNING{false};

class CaptureSlot {
public:
    CaptureSlot() noexcept : taken_(!CAPTURE_RUNNING.exchange(true)) {}
    CaptureSlot(const CaptureSlot&) = delete;
    CaptureSlot& operator=(const CaptureSlot&) = delete;
    ~CaptureSlot() {
        if (taken_) CAPTURE_RUNNING.store(false);
    }
    bool taken() const noexcept { return taken_; }

private:
    bool taken_;
};

Result<std::string> screenshot_and_upload(const OverlayResult& region, const GeneralSettings& general,
                                          const Config& config) {
    auto png = capture_png(region.x, region.y, region.width, region.height, general.image_compression);
    if (!png) return std::move(png).error();
    return upload_media(*png, UploadFormat::Png, config);
}

}  // namespace

void run_capture(CaptureMode mode, const Config& config) {
    const CaptureSlot slot;
    if (!slot.taken()) return;  // a capture already runs in this process

    // One copy for the whole capture: a change saved meanwhile applies next time.
    const AppSettings settings = load_settings();
    const OverlayResult region = run_overlay(mode);
    switch (region.kind) {
        case OverlayAction::Cancelled:
            return;
        case OverlayAction::Video: {
            // Also a region chosen on the toolbar: what escapes the recording
            // is its failure, not the screenshot's.
            try {
                auto recorded = record_video(region.x, region.y, region.width, region.height, config);
                if (!recorded)
                    show_error_box(MAIN_ERROR_TITLE,
                                   "Video recording failed: " + recorded.error().to_string());
            } catch (...) {
                show_escaped_exception(MAIN_ERROR_TITLE, "Video recording failed: ");
            }
            return;
        }
        case OverlayAction::Screenshot:
            break;
    }

    if (settings.general.play_sound)
        PlaySoundW(reinterpret_cast<LPCWSTR>(SHUTTER_SOUND.data()), nullptr, SND_MEMORY | SND_ASYNC);
    // Lets the overlay's window leave the screen before the pixels are read.
    Sleep(30);
    auto url = screenshot_and_upload(region, settings.general, config);
    if (!url) {
        show_error_box(MAIN_ERROR_TITLE, "Screenshot failed: " + url.error().to_string());
        return;
    }
    if (settings.general.copy_to_clipboard) copy_to_clipboard(*url);
    if (settings.general.open_browser) open_in_browser(*url);
}

void run_daemon_capture(CaptureMode mode) noexcept {
    try {
        run_capture(mode, load_config_or_default());
    } catch (...) {
        show_escaped_exception(MAIN_ERROR_TITLE, mode == CaptureMode::Video ? "Video recording failed: "
                                                                            : "Screenshot failed: ");
    }
}

}  // namespace orv
