// Run: the driver's session for one caller, private to call/. It owns the
// objects of the run (the local screen, the waiter, the line, the dialogue,
// the log, the status screen, the hot keys), wired to each other and to the
// platform it was given, and the values the driver hands from one step to
// the next: the configuration, the drop-file record, the password on file,
// the screened call and the duplicate-number file with its record. The
// steps below call/ take the objects and values they use, never the run;
// CarryOutEnding takes the run to end it.
#ifndef TORNELLE_CALL_RUN_H_
#define TORNELLE_CALL_RUN_H_

#include <cstdint>
#include <memory>
#include <string>

#include "console/hot_keys.h"
#include "console/status_screen.h"
#include "log/activity_log.h"
#include "phone/duplicate_file.h"
#include "phone/screening.h"
#include "platform/platform.h"
#include "port/line.h"
#include "run/door_config.h"
#include "run/door_texts.h"
#include "run/exit_info.h"
#include "run/waiter.h"
#include "terminal/dialogue.h"
#include "terminal/local_screen.h"

namespace tornelle {

struct Run {
  explicit Run(tornelle::Platform& platform)
      : Platform(platform),
        waiter(platform.clock, platform.display, platform.system, screen.image()),
        line(platform.clock, waiter),
        dialogue(platform, line, screen, waiter, Config),
        log(platform.files, platform.clock, Config.LOGPATH),
        status(screen, dialogue, platform.display, log, Config, ExitInfo),
        hot_keys(platform, line, dialogue, waiter, screen, status, Config) {}
  Run(const Run&) = delete;
  Run& operator=(const Run&) = delete;

  tornelle::Platform& Platform;

  // Start-up.
  DoorConfig Config;
  ExitInfoRecord ExitInfo;
  std::string ExpectedPassword;

  // Screening and call-back.
  /// The number the caller chose and how it is dialled.
  Screening Call;
  DuplicateNumberRecord DuplicateRecord;
  /// The duplicate-number file, open from the duplicate check to the end.
  DuplicateFile duplicates;

  /// The operator's local screen.
  LocalScreen screen;
  /// Every wait of the run makes its passes here.
  Waiter waiter;
  /// The serial line and its port.
  Line line;
  /// What the caller and the operator read and type.
  Dialogue dialogue;
  /// The activity log.
  ActivityLog log;
  /// The operator's status screen.
  StatusScreen status;
  /// The operator's chat and shell.
  HotKeys hot_keys;
};

}  // namespace tornelle

#endif  // TORNELLE_CALL_RUN_H_
