// The operator's hot keys: F1 opens the chat, F2 the command interpreter.
// The driver arms them in the waiter (run/waiter.h), which serves them
// between steps and once per pass of every waiting loop, never inside a
// timed pause, and not while a handler already runs.
#ifndef TORNELLE_CONSOLE_HOT_KEYS_H_
#define TORNELLE_CONSOLE_HOT_KEYS_H_

#include "session/run.h"

namespace tornelle {

/// Runs the handler of a pending F1 or F2.
void ServeHotKeys(Run& run);

}  // namespace tornelle

#endif  // TORNELLE_CONSOLE_HOT_KEYS_H_
