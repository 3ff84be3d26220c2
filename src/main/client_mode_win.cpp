#include <windows.h>

#include "base/process.h"
#include "base/system_text.h"
#include "config.h"
#include "main/capture_action.h"
#include "main/client_mode.h"
#include "pipe.h"
#include "setup_message.h"

namespace orv {

void run_client_mode() {
    // A running daemon takes the request; nothing is read or shown here then.
    // One that stays busy (another client, a capture of its own) is still
    // running: no second daemon, and this request is dropped quietly.
    if (deliver_pipe_command(static_cast<uint8_t>(PipeCommand::Screenshot)) != PipeDelivery::NoDaemon) return;

    auto config = load_config();
    if (!config || !is_configured(*config)) {
        show_setup_message(L"Orvindale - Setup Required");
        return;
    }
    // The daemon serves later requests; this one is taken here, so that the
    // user does not wait for the new process to come up.
    if (const auto self = executable_path()) start_detached_process(*self, {L"--daemon"});
    run_capture(CaptureMode::Screenshot, *config);
}

}  // namespace orv
