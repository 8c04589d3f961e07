// Run: the state of one run of the door for one caller. It holds the
// configuration, the drop-file image, the values several subsystems share,
// the open port and the local screen, and the platform it was given. Every
// subsystem's routines take it.
#ifndef TORNELLE_SESSION_RUN_H_
#define TORNELLE_SESSION_RUN_H_

#include <cstdint>
#include <memory>
#include <string>

#include "platform/model/screen.h"
#include "platform/platform.h"
#include "port/line.h"
#include "run/door_config.h"
#include "run/exit_info.h"
#include "run/waiter.h"

namespace tornelle {

/// The version (TORNELLE_VERSION, "1.15") and "R ": six characters, the
/// last a blank. The caller, the screen, the log and the bad-number list
/// see it so.
inline constexpr std::string_view kVersionText = TORNELLE_VERSION "R ";
inline constexpr std::string_view kCrLf = "\r\n";

/// Connected flag, attempt counter and validated flag of the call-back.
struct CallState {
  int16_t Connected = 0;
  int16_t Attempts = 0;
  int16_t Validated = 0;
};

/// The 60-byte record of the duplicate-number file, prepared in memory.
struct DuplicateNumberRecord {
  std::string Bytes = std::string(60, '\0');
};

struct Run {
  explicit Run(tornelle::Platform& platform)
      : Platform(platform),
        waiter(platform.clock, platform.display, platform.system, Screen),
        line(platform.clock, waiter) {}
  Run(const Run&) = delete;
  Run& operator=(const Run&) = delete;

  tornelle::Platform& Platform;

  // Start-up.
  std::string ConfigFileName = "tn.cfg";
  DoorConfig Config;
  ExitInfoRecord ExitInfo;
  std::string ExpectedPassword;
  std::string ShellCommand;

  // Screening and call-back.
  std::string SelectedNumber;
  std::string DialString;
  char LongDistanceAnswer = 0;
  tornelle::CallState CallState;
  DuplicateNumberRecord DuplicateRecord;
  /// The duplicate-number file, open from the duplicate check to the end.
  std::unique_ptr<RecordFile> DuplicateFile;
  bool DuplicateFileExisted = false;

  /// The log's header block, composed when the title is drawn.
  std::string LogHeaderText;

  // Terminal and local console.
  int16_t MaskEcho = 0;
  tornelle::Screen Screen;
  uint8_t TextAttribute = 0x07;
  std::string UpdateMarks = std::string(15, ' ');
  /// " Tornelle; " and the version: the first title line, and the last line
  /// the caller gets.
  std::string BannerLine = " Tornelle; " + std::string(kVersionText);
  /// Cursor saved when a hot key was taken (DIRECT mode).
  int SavedCursorRow = 1;
  int SavedCursorColumn = 1;
  /// The start of the line input in progress, if any; a hot-key handler
  /// restarts it when it ends.
  MonoTime* LineInputStart = nullptr;

  /// Every wait of the run makes its passes here.
  Waiter waiter;
  /// The serial line and its port.
  Line line;
};

}  // namespace tornelle

#endif  // TORNELLE_SESSION_RUN_H_
