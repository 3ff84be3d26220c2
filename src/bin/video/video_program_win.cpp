#include <windows.h>

#include <optional>
#include <string>

#include "base/message_box.h"
#include "base/path.h"
#include "base/program_start.h"
#include "base/system_text.h"
#include "bin/video/video_program.h"
#include "config.h"
#include "data_dir.h"
#include "overlay/overlay.h"
#include "pipe.h"
#include "settings.h"
#include "setup_message.h"
#include "video_recorder/recorder.h"
#include "video_recorder/sound_switch.h"

namespace orv {

namespace {

std::optional<std::wstring> ffmpeg_beside_program() {
    const auto self = executable_path();
    if (!self) return std::nullopt;
    return sibling_path(*self, FFMPEG_BESIDE_PROGRAM);
}

}  // namespace

Status run_video_capture() {
    // A running daemon records with its own recorder; nothing is shown here.
    const PipeDelivery delivery = deliver_pipe_command(static_cast<uint8_t>(PipeCommand::Video));
    if (delivery == PipeDelivery::Delivered) return {};

    auto config = load_config();
    if (!config || !is_configured(*config)) {
        show_setup_message(VIDEO_SETUP_TITLE);
        return {};
    }
    // For later requests only: this recording is made here. A daemon that
    // stayed busy is running already and gets no second one beside it.
    if (delivery == PipeDelivery::NoDaemon)
        start_sibling_program(DAEMON_FILE_NAME, {std::wstring(DAEMON_ARGUMENT)});

    RecordingRequest request;
    request.settings = load_settings();
    const OverlayResult region = run_overlay(CaptureMode::Screenshot);
    if (region.kind == OverlayAction::Cancelled) return {};
    request.x = region.x;
    request.y = region.y;
    request.width = region.width;
    request.height = region.height;
    request.sound_switch_path = video_sound_switch_path();
    request.control_bar = video_control_bar_thread;
    request.first_ffmpeg_candidate = ffmpeg_beside_program();
    request.config = std::move(*config);
    return record_region(request);
}

void video_main() {
    make_dpi_aware();
    const Status status = run_video_capture();
    if (!status) show_error_box(VIDEO_ERROR_TITLE, "Error: " + status.error().to_string());
}

std::wstring video_sound_switch_path() {
    return join_path(data_dir(), widen(SOUND_SWITCH_FILE_NAME));
}

}  // namespace orv
