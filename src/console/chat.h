// The operator's chat with the caller (F1), on the second display page.
#ifndef TORNELLE_CONSOLE_CHAT_H_
#define TORNELLE_CONSOLE_CHAT_H_

#include "session/run.h"

namespace tornelle {

/// Chats until either side types ESC; in local mode only a short remark.
void OperatorChat(Run& run);

}  // namespace tornelle

#endif  // TORNELLE_CONSOLE_CHAT_H_
