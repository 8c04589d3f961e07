// DoorConfig: every value of the configuration file, one field per keyword
// and named by it, plus the lists and switches the keywords set and the
// file's own name. Built once at start-up and read-only afterwards.
#ifndef TORNELLE_RUN_DOOR_CONFIG_H_
#define TORNELLE_RUN_DOOR_CONFIG_H_

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tornelle {

inline constexpr int kMaxAreaCodes = 5;
inline constexpr int kMaxQuickPhones = 2;
inline constexpr int kFlagSets = 4;  // A, B, C, D

/// True for an AREACODE value a run uses: three digits, nothing else.
inline bool IsAreaCode(std::string_view code) {
  return code.size() == 3 && code.find_first_not_of("0123456789") == std::string_view::npos;
}

struct DoorConfig {
  /// The file the configuration is read from.
  std::string ConfigFileName = "tn.cfg";
  std::string SYSOPNAME;
  std::string SYSNAME1;
  std::string SYSNAME2;
  int16_t PORT = 0;
  std::string DIALPREFIX;
  std::string LONGDISTANCE;
  int16_t MAXATTEMPTS = 0;
  float MODEMTIMEOUT = 0;
  float USERTIMEOUT = 0;
  std::string MODEMINIT;
  std::string MODEMRESET;
  std::string LOGPATH;
  std::string USERDIR;
  bool UserDirGiven = false;
  std::string BADNUMBER;
  bool BadNumberGiven = false;
  std::string MODEMSUFFIX;
  int16_t WAITTIME = 0;
  std::string OFFHOOK;
  std::string ONHOOK;
  std::vector<std::string> AreaCodes;  ///< at most kMaxAreaCodes, as written
  bool StripAreaCode = true;
  std::string EDITPHONE;
  bool EditAllowed = false;
  bool EditPermanent = false;
  std::vector<std::string> QuickPhones;  ///< at most kMaxQuickPhones
  std::string VALIDGOODBYE;
  std::string EXITINFOPATH = "exitinfo.bbs";
  std::string INVALIDGOODBYE;
  std::string LDGOODBYE;
  std::string YOURCITYST;
  std::string HITANYKEY;
  std::string SLOWMODEM;
  std::string DISPLAY;
  int16_t FOREGROUND = 0;
  int16_t BACKGROUND = 0;
  int16_t WINDOWFOREGROUND = 0;
  int16_t WINDOWBACKGROUND = 0;
  int16_t WINDOWFRAME = 0;
  int16_t SECLEVEL = 0;
  bool SecLevelGiven = false;
  std::array<uint8_t, kFlagSets> NewFlags{};
  std::array<bool, kFlagSets> FlagGiven{};
  bool FlagsGiven = false;
  int16_t TIMELIMIT = 0;
  bool TimeLimitGiven = false;
  int16_t LDSTART = 0;
  bool LdStartGiven = false;
  int16_t LDSTOP = 0;
  /// The port's device: a path, "rfc2217://HOST:PORT", "stdio" or "none";
  /// absent means /dev/ttyS<PORT>.
  std::optional<std::string> PORTDEVICE;

  /// True when DISPLAY selects the windowed screen.
  bool Direct() const { return DISPLAY == "DIRECT"; }
};

}  // namespace tornelle

#endif  // TORNELLE_RUN_DOOR_CONFIG_H_
