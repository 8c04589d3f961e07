// Thousands of whole remote runs on the virtual clock with a caller who
// answers every question of the door (the menu, the new number and its
// confirmation, the long-distance question, Enter, the password, the
// closing key) with random bytes: every value from NUL to 0xFF, escape
// sequences, Telnet commands, carriage returns at random places, long runs.
// Sensible answers are mixed in, so that many runs get deep (typed numbers
// reach the dial command, call-backs connect), and the caller sometimes
// hangs up. Whatever the caller does, every run must end in a planned way:
//   - no dial command holds anything but the dial prefix, digits, blanks,
//     "-", "(", ")" and the modem suffix, and no caller byte becomes a
//     modem command of its own;
//   - the log holds its header block and exactly the outcome's line (the
//     two abort lines for an abort), each line whole and free of control
//     codes;
//   - the exit code is one the door plans for, the port is released and
//     the drop file is untouched unless the caller was validated;
//   - no hang (the virtual clock throws) and no crash.
// Each run is seeded, so a failure names the seed that replays it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "call/door.h"
#include "platform/testing/fake_platform.h"
#include "run/ending.h"
#include "run/exit_info.h"
#include "sim/scenario.h"
#include "testing/simulated_line.h"

#if defined(__SANITIZE_ADDRESS__)
#define TORNELLE_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TORNELLE_UNDER_ASAN 1
#endif
#endif

namespace tornelle {
namespace {

// Runs per shard; the shards run side by side under CTest.
#ifdef TORNELLE_UNDER_ASAN
constexpr int kRunsPerShard = 120;
#else
constexpr int kRunsPerShard = 500;
#endif
constexpr int kShards = 6;

std::string ReadFixture(const std::string& name) {
  std::ifstream in(std::string(TORNELLE_SOURCE_DIR) + "/tests/data/" + name, std::ios::binary);
  std::ostringstream data;
  data << in.rdbuf();
  return data.str();
}

// The questions the door asks, by the text that ends each of them.
enum class Question { kMenu, kNewNumber, kConfirm, kLongDistance, kEnter, kPassword, kAnyKey };

const char* QuestionName(Question question) {
  static constexpr const char* kNames[] = {"menu",  "number",   "confirm", "long-distance",
                                           "enter", "password", "any-key"};
  return kNames[static_cast<int>(question)];
}

struct Prompt {
  std::string_view text;
  Question question;
};

constexpr Prompt kPrompts[] = {
    {"Select a Phone Number or Option: <1,2,A,E>: ", Question::kMenu},
    {"Enter New Phone Number: ", Question::kNewNumber},
    {"Is this correct? ", Question::kConfirm},
    {"? <Y/N>", Question::kLongDistance},
    {"When you are ready to start, Press <ENTER>.", Question::kEnter},
    {"Please enter your password carefully: ", Question::kPassword},
    {"Hit Any Key...", Question::kAnyKey},
};

// The caller, reacting to what arrives on their line. Every answer is
// typed after a think time on the virtual clock.
class RandomCaller {
 public:
  RandomCaller(uint32_t seed, VirtualClock& clock, sim::Caller& caller)
      : rng_(seed), clock_(clock), caller_(caller) {
    chaos_ = Uniform(0, 100) / 100.0;  // how often an answer is noise
    caller_.SetInteractive(true);
    caller_.SetObserver([this](std::string_view bytes) { Heard(bytes); });
    // Now and then keys at a moment when nothing is asked, or a hang-up.
    for (int burst = Uniform(0, 3) == 0 ? Uniform(1, 3) : 0; burst > 0; --burst) {
      TypeAfter(Seconds(Uniform(0, 300)), Noise());
    }
    if (Uniform(0, 9) == 0) DropAfter(Seconds(Uniform(1, 400)));
  }

  std::map<Question, int> asked;

 private:
  int Uniform(int low, int high) { return std::uniform_int_distribution<int>(low, high)(rng_); }
  bool Chance(double p) { return std::uniform_real_distribution<double>(0, 1)(rng_) < p; }
  template <size_t N>
  std::string_view Pick(const std::string_view (&choices)[N]) {
    return choices[Uniform(0, N - 1)];
  }

  void TypeAfter(MonoTime delay, std::string keys) {
    clock_.After(delay, [this, keys = std::move(keys)] { caller_.Type(keys, clock_.Now()); });
  }
  void DropAfter(MonoTime delay) {
    clock_.After(delay, [this] { caller_.Drop(clock_.Now()); });
  }

  // Looks for a question's end in what has arrived since the last one.
  void Heard(std::string_view bytes) {
    heard_.append(bytes);
    for (const Prompt& prompt : kPrompts) {
      size_t at = heard_.find(prompt.text, search_from_);
      if (at == std::string::npos) continue;
      search_from_ = at + prompt.text.size();
      Answer(prompt.question);
      return;
    }
  }

  void Answer(Question question) {
    ++asked[question];
    if (Chance(0.02)) {
      DropAfter(Seconds(Uniform(0, 20) / 10.0));
      return;
    }
    // Mostly a person's pause; sometimes long enough to time out.
    MonoTime think = Chance(0.015) ? Seconds(Uniform(55, 90)) : Seconds(Uniform(1, 40) / 10.0);
    TypeAfter(think, Chance(chaos_) ? Noise() : Sensible(question));
  }

  // What a person would type at the question, now and then wrong.
  std::string Sensible(Question question) {
    static constexpr std::string_view kMenu[] = {"1", "1", "2", "2", "E", "E", "E", "e", "A", "3"};
    static constexpr std::string_view kNumbers[] = {"555-4321",
                                                    "(217) 555-4321",
                                                    "217-555-4321",
                                                    "555 1111",
                                                    "555-0000",  // on file
                                                    "900-1234",  // bad list
                                                    "1-555-1234",
                                                    "",
                                                    "5551234;ATH",
                                                    "555-12A4",
                                                    "555,,1234",
                                                    "ATDT911",
                                                    "12345678901234567890",
                                                    "(((---)))",
                                                    "217 555 4321 99"};
    static constexpr std::string_view kPasswords[] = {"secret", "secret", "SECRET", "guess", ""};
    switch (question) {
      case Question::kMenu:
        return std::string(Pick(kMenu)) + "\r";
      case Question::kNewNumber:
        return std::string(Pick(kNumbers)) + "\r";
      case Question::kConfirm:
        return Chance(0.75) ? "Y\r" : "n\r";
      case Question::kLongDistance:
        return Chance(0.7) ? "N\r" : "y\r";
      case Question::kEnter:
        return "\r";
      case Question::kPassword:
        return std::string(Pick(kPasswords)) + "\r";
      case Question::kAnyKey:
        return Chance(0.5) ? "\r" : "x";
    }
    return "\r";
  }

  // Random bytes: any value, with carriage returns, escape sequences and
  // Telnet commands among them; mostly short, sometimes long runs.
  std::string Noise() {
    static constexpr std::string_view kSequences[] = {"\x1b[A",
                                                      "\x1b[2J",
                                                      "\x1bO",
                                                      "\xff\xff",
                                                      "\xff\xfb\x01",
                                                      "\xff\xfd\x2c",
                                                      std::string_view("\r\0", 2),
                                                      "\b\b\b",
                                                      "\x7f",
                                                      "+++",
                                                      "\x03",
                                                      "\x1b"};
    const int length = Chance(0.05) ? Uniform(100, 400) : Uniform(0, 24);
    std::string bytes;
    while (static_cast<int>(bytes.size()) < length) {
      const int roll = Uniform(0, 99);
      if (roll < 8) {
        bytes += '\r';
      } else if (roll < 16) {
        bytes += Pick(kSequences);
      } else if (roll < 20) {
        bytes.append(Uniform(2, 40), static_cast<char>(Uniform(0, 255)));  // a long run
      } else {
        bytes += static_cast<char>(Uniform(0, 255));
      }
    }
    if (Chance(0.85)) bytes += '\r';
    return bytes;
  }

  std::mt19937 rng_;
  VirtualClock& clock_;
  sim::Caller& caller_;
  double chaos_ = 0.5;
  std::string heard_;
  size_t search_from_ = 0;
};

// How the board is set up for one run, drawn from the run's seed.
struct Setup {
  int edit_phone = 1;
  bool no_long_distance = false;
  bool hit_any_key = false;
  bool ld_goodbye_there = true;
  bool bad_list_there = false;
  std::vector<sim::DialOutcome> outcomes;
};

Setup DrawSetup(uint32_t seed) {
  std::mt19937 rng(seed ^ 0x5eed5eedu);
  auto roll = [&rng](int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); };
  Setup setup;
  setup.edit_phone = 1 + roll(2);
  setup.no_long_distance = roll(4) == 0;
  setup.hit_any_key = roll(2) == 0;
  setup.ld_goodbye_there = roll(10) != 0;
  setup.bad_list_there = roll(2) == 0;
  using Kind = sim::DialOutcome::Kind;
  static constexpr Kind kKinds[] = {Kind::kConnect, Kind::kConnect,    Kind::kConnect,
                                    Kind::kBusy,    Kind::kNoCarrier,  Kind::kNoAnswer,
                                    Kind::kVoice,   Kind::kNoDialTone, Kind::kSilent};
  for (int n = 1 + roll(3); n > 0; --n) {
    setup.outcomes.push_back({kKinds[roll(std::size(kKinds))], 0, Seconds(1 + roll(20))});
  }
  return setup;
}

std::string ConfigFor(const Setup& setup) {
  std::string config =
      "SYSOPNAME Jane Sysop\r\n"
      "SYSNAME1 The Test Board\r\n"
      "LOGPATH tn.log\r\n"
      "USERTIMEOUT 60\r\n"
      "MODEMTIMEOUT 45\r\n"
      "MAXATTEMPTS 3\r\n"
      "MODEMRESET ATZ|\r\n"
      "MODEMINIT ATE1V1X4|\r\n"
      "DIALPREFIX ATDT\r\n"
      "QUICKPHONE DATAPHONE\r\n"
      "QUICKPHONE HOMEPHONE\r\n"
      "USERDIR dupes.dat\r\n"
      "BADNUMBER bad.txt\r\n"
      "VALIDGOODBYE valid.txt\r\n"
      "INVALIDGOODBYE invalid.txt\r\n"
      "LDGOODBYE ld.txt\r\n"
      "YOURCITYST Springfield\r\n"
      "AREACODE 217\r\n"
      "SECLEVEL 50\r\n"
      "TIMELIMIT 90\r\n";
  config += "EDITPHONE " + std::to_string(setup.edit_phone) + "\r\n";
  if (setup.no_long_distance) config += "LONGDISTANCE NOLDCALL\r\n";
  if (setup.hit_any_key) config += "HITANYKEY YES\r\n";
  return config;
}

// What one run left behind.
struct Outcome {
  int code = -1;
  std::string failure;  // a hang or an exception: what it said
  bool port_open = false;
  std::string log;
  std::string drop_file;
  std::vector<std::string> commands;
  std::vector<std::string> dialled;
  std::map<Question, int> asked;
};

const std::string& DropFile() {
  static const std::string image = ReadFixture("exitinfo_tail.bin");
  return image;
}

Outcome RunWithRandomCaller(uint32_t seed) {
  const Setup setup = DrawSetup(seed);
  FakePlatform fake;
  fake.dir.Write("tn.cfg", ConfigFor(setup));
  fake.dir.Write("exitinfo.bbs", DropFile());
  fake.dir.Write("dupes.dat", std::string("555-0000    ") + std::string(48, 'x'));
  if (setup.bad_list_there) fake.dir.Write("bad.txt", "900\r\n");
  if (setup.ld_goodbye_there) fake.dir.Write("ld.txt", "No long distance tonight.\r\n");
  fake.dir.Write("valid.txt", "You are validated.\r\n");
  fake.dir.Write("invalid.txt", "Sorry.\r\n");
  fake.clock.SetLimit(std::chrono::hours(6));
  sim::Scenario scenario;
  scenario.default_outcomes = setup.outcomes;
  SimulatedLine line(fake.clock, fake.port, scenario);
  RandomCaller caller(seed, fake.clock, line.caller());
  line.Start();
  Outcome out;
  try {
    out.code = RunDoor(fake.platform(), {});
  } catch (const std::exception& e) {
    out.failure = e.what();
  }
  out.port_open = fake.ports.is_open();
  out.log = fake.dir.Read("tn.log");
  out.drop_file = fake.dir.Read("exitinfo.bbs");
  out.commands = line.Commands();
  out.dialled = line.Dialled();
  out.asked = caller.asked;
  return out;
}

bool PlannedCode(int code) {
  static const std::set<int> kPlanned = {0, 1, 2, 4, 5, 7, 8, 9, 10, 11};
  return kPlanned.count(code) != 0;
}

// Digits, blanks and the separators modems skip over; nothing else may
// follow the dial prefix.
bool OnlyDialCharacters(std::string_view number) {
  return number.find_first_not_of("0123456789 -()") == std::string_view::npos;
}

// What is wrong with the modem's command lines, or "".
std::string BadCommand(const Outcome& out) {
  static const std::set<std::string> kDoorCommands = {"ATZ", "ATE1V1X4", "ATH0", "ATH1"};
  for (const std::string& command : out.commands) {
    std::string_view line = command;
    line.remove_prefix(std::min(line.find_first_not_of(" \t"), line.size()));
    const bool at = line.size() >= 2 && (line[0] == 'A' || line[0] == 'a') &&
                    (line[1] == 'T' || line[1] == 't' || line[1] == '/');
    if (!at || kDoorCommands.count(std::string(line)) != 0) continue;  // ERROR, or the door's own
    if (line.starts_with("ATDT") && OnlyDialCharacters(line.substr(4))) continue;
    return "modem command \"" + command + "\"";
  }
  for (const std::string& dial : out.dialled) {
    if (!dial.starts_with("T") || !OnlyDialCharacters(std::string_view(dial).substr(1))) {
      return "dialled \"" + dial + "\"";
    }
  }
  return "";
}

std::vector<std::string> SplitLines(std::string_view text) {
  std::vector<std::string> lines;
  while (!text.empty()) {
    size_t end = text.find("\r\n");
    if (end == std::string_view::npos) end = text.size();
    lines.emplace_back(text.substr(0, end));
    text.remove_prefix(std::min(end + 2, text.size()));
  }
  return lines;
}

// The log's outcome texts by exit code; "" for the codes that abort.
std::vector<std::string_view> TagsFor(int code) {
  switch (code) {
    case kExitValidated:
      return {" - VALIDATED     - "};
    case kExitNotValidated:
      return {" - NOT VALIDATED - ", " - NO CONNECT    - "};
    case kExitPhoneDupe:
      return {" - PHONE DUPE    - "};
    case kExitUserAbort:
      return {" - USER ABORT    - "};
    case kExitLongDistance:
      return {" - LONG DISTANCE - "};
    case kExitInactivity:
      return {" - INACTIVITY    - "};
    case kExitCarrierLost:
      return {" - LOST CARRIER  - "};
  }
  return {};
}

// What is wrong with the log, or "": the header block of a new log, then
// the one outcome line (two for an abort), every line whole and clean.
std::string BadLog(const Outcome& out) {
  const std::string frame = std::string(5, ' ') + std::string(48, '%');
  if (!out.log.ends_with("\r\n")) return "log does not end with a line end";
  std::vector<std::string> lines = SplitLines(out.log);
  if (lines.size() < 5 || !lines[0].empty() || lines[1] != frame ||
      !lines[2].starts_with("     %%% Tornelle ") || lines[3] != frame || !lines[4].empty()) {
    return "no header block";
  }
  lines.erase(lines.begin(), lines.begin() + 5);
  // A validation writes its line at once; the run may still end otherwise
  // at the closing lines, with a line of its own.
  if (out.code != kExitValidated && lines.size() == 2 &&
      lines[0].substr(18, 19) == " - VALIDATED     - ") {
    lines.erase(lines.begin());
  }
  for (const std::string& line : lines) {
    for (char c : line) {
      auto code = static_cast<unsigned char>(c);
      if (code < 32 || code == 127) return "control code in log line " + sim::QuoteText(line);
    }
    // Marker, blank, "MM-DD HH:MM *TN*", then the outcome text.
    if (line.size() < 27 || line[1] != ' ' || line.substr(14, 4) != "*TN*") {
      return "torn log line " + sim::QuoteText(line);
    }
  }
  const std::vector<std::string_view> tags = TagsFor(out.code);
  if (tags.empty()) {  // an abort
    // A refused long-distance call-back is logged before its goodbye file
    // is opened; a missing file then aborts the run behind that line.
    if (out.code == kExitFileMissing && lines.size() == 3 &&
        lines[0].substr(18, 19) == " - LONG DISTANCE - ") {
      lines.erase(lines.begin());
    }
    if (lines.size() != 2 || lines[0].substr(18, 19) != " - ABORTED       - " ||
        lines[1].substr(18, 9) != " - ERR : ") {
      return "not the two abort lines: " + sim::QuoteText(out.log.substr(out.log.size() / 2));
    }
    return "";
  }
  if (lines.size() != 1) return std::to_string(lines.size()) + " outcome lines";
  for (std::string_view tag : tags) {
    if (lines[0].substr(18, tag.size()) == tag) return "";
  }
  return "outcome line " + sim::QuoteText(lines[0]) + " for exit code " + std::to_string(out.code);
}

// Whether `image` is the drop file as a correct password leaves it:
// security level 50, time limit 90, the data phone number perhaps the one
// the caller typed. (A caller who is validated and then hangs up or stays
// silent at the closing key keeps the upgrade and its VALIDATED line; the
// run still ends with 9 or 8.)
bool Upgraded(const std::string& image) {
  std::string expected = DropFile();
  expected[ExitInfoRecord::kSecurityLevel] = 50;
  expected[ExitInfoRecord::kSecurityLevel + 1] = 0;
  expected[ExitInfoRecord::kTimeLimit] = 90;
  expected[ExitInfoRecord::kTimeLimit + 1] = 0;
  const size_t phone = ExitInfoRecord::kDataPhone;
  expected.replace(phone, 13, image.substr(phone, 13));
  return image == expected;
}

std::string Unplanned(const Outcome& out) {
  if (!out.failure.empty()) return "did not end: " + out.failure;
  if (!PlannedCode(out.code)) return "exit code " + std::to_string(out.code);
  if (out.port_open) return "port still open";
  if (out.drop_file.size() != DropFile().size()) return "drop file torn";
  if (out.drop_file != DropFile() && !Upgraded(out.drop_file)) return "drop file changed";
  const bool logged = out.log.find(" - VALIDATED     - ") != std::string::npos;
  if (Upgraded(out.drop_file) != logged) {
    return logged ? "VALIDATED line without the upgrade" : "upgrade without its VALIDATED line";
  }
  if (std::string bad = BadCommand(out); !bad.empty()) return bad;
  return BadLog(out);
}

class RandomCallerTest : public testing::TestWithParam<int> {};

TEST_P(RandomCallerTest, EveryRunEndsInAPlannedWay) {
  const uint32_t first = static_cast<uint32_t>(GetParam()) * kRunsPerShard;
  std::map<int, int> endings;
  std::map<Question, int> asked;
  int dials = 0;
  std::vector<std::string> faults;
  for (uint32_t seed = first; seed < first + kRunsPerShard; ++seed) {
    const Outcome out = RunWithRandomCaller(seed);
    ++endings[out.code];
    for (const auto& [question, times] : out.asked) asked[question] += times;
    dials += static_cast<int>(out.dialled.size());
    if (std::string wrong = Unplanned(out); !wrong.empty() && faults.size() < 20) {
      faults.push_back("seed " + std::to_string(seed) + ": " + wrong);
    }
  }
  std::cout << "random caller, seeds " << first << " to " << first + kRunsPerShard - 1
            << ": endings";
  for (const auto& [code, count] : endings) std::cout << " " << code << "x" << count;
  std::cout << "; questions answered";
  for (const auto& [question, times] : asked)
    std::cout << " " << QuestionName(question) << "x" << times;
  std::cout << "; dial commands " << dials << "\n";
  RecordProperty("runs", kRunsPerShard);
  EXPECT_THAT(faults, testing::IsEmpty());
  // The mix reaches the deep endings too, not only the menu.
  EXPECT_GT(endings[kExitValidated], 0);
  EXPECT_GT(dials, kRunsPerShard / 10);
}

INSTANTIATE_TEST_SUITE_P(Seeds, RandomCallerTest, testing::Range(0, kShards));

}  // namespace
}  // namespace tornelle
