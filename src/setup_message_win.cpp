#include "setup_message.h"

#include <windows.h>

#include "base/message_box.h"

namespace orv {

void show_setup_message(std::wstring_view title) {
    show_message_box(title, SETUP_MESSAGE_TEXT, MB_OK);
}

}  // namespace orv
