/*
 * Turns line-based scenario text into a Scenario and stops at the first bad line. ParseScenario
 * resets the output, cuts the text at newlines, has Tokenize split each piece and passes the
 * tokens to one Parser, which remembers between lines whether a script block is open. Outside a
 * block a line changes a setting; inside, it appends a step until "end". Results are stored as
 * lines are read, so a failed parse leaves the Scenario partly filled. Finish has to run after the
 * last line to catch an open block. DialDigits decides when two written numbers are the same.
 */
#include "sim/scenario.h"

#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>

namespace tornelle::sim {
namespace {

// `quoted` lets later code tell a keyword from the same letters in quotes: default names the
// fallback rule of a dial line, "default" is taken as a number.
struct Token {
  std::string text;
  bool quoted = false;
};

// Reads one escape after a backslash inside a quoted text.
bool ReadEscape(std::string_view line, size_t* i, std::string* out) {
  // `*i` is already past the backslash, so a line that ends here has no escape left to read.
  if (*i >= line.size()) {
    return false;
  }
  char c = line[(*i)++];
  switch (c) {
    case 'r':
      out->push_back('\r');
      return true;
    case 'n':
      out->push_back('\n');
      return true;
    case 't':
      out->push_back('\t');
      return true;
    case 'e':
      out->push_back('\x1b');
      return true;
    case '\\':
      out->push_back('\\');
      return true;
    case '"':
      out->push_back('"');
      return true;
    case 'x': {
      // Both digits must lie inside the line, since the loop below indexes without a check of its
      // own. With `*i` at 5 in a line of 6 bytes, 7 > 6 fails.
      if (*i + 2 > line.size()) {
        return false;
      }
      unsigned value = 0;
      for (int k = 0; k < 2; ++k) {
        char h = line[(*i)++];
        int digit = (h >= '0' && h <= '9')   ? h - '0'
                    : (h >= 'a' && h <= 'f') ? h - 'a' + 10
                    : (h >= 'A' && h <= 'F') ? h - 'A' + 10
                                             : -1;
        if (digit < 0) {
          return false;
        }
        // For "7a" this gives 7, then 7 * 16 + 10 = 122, the letter z. Two digits reach at most
        // 255, so the result fits one byte.
        value = value * 16 + digit;
      }
      out->push_back(static_cast<char>(value));
      return true;
    }
    default:
      return false;
  }
}

// Splits a line into words, quoted texts and commas; "#" starts a comment.
bool Tokenize(std::string_view line, std::vector<Token>* tokens, std::string* error) {
  size_t i = 0;
  while (i < line.size()) {
    char c = line[i];
    // A carriage return counts as a blank, so files with CR LF line ends parse the same; the
    // newline itself was cut off by ParseScenario.
    if (c == ' ' || c == '\t' || c == '\r') {
      ++i;
    } else if (c == '#') {
      // Reached only outside quotes, because the quoted branch consumes its own characters; a "#"
      // inside a quoted text is kept.
      break;
    } else if (c == ',') {
      // A comma is a token of its own even without spaces, so busy,busy gives three tokens.
      tokens->push_back({",", false});
      ++i;
    } else if (c == '"') {
      Token token{"", true};
      ++i;
      bool closed = false;
      while (i < line.size()) {
        char q = line[i++];
        if (q == '"') {
          closed = true;
          break;
        }
        if (q == '\\') {
          // ReadEscape moves `i` past the whole escape, so an escaped quote never reaches the
          // closing test above.
          if (!ReadEscape(line, &i, &token.text)) {
            *error = "bad escape in quoted text";
            return false;
          }
        } else {
          token.text.push_back(q);
        }
      }
      if (!closed) {
        *error = "quoted text not closed";
        return false;
      }
      // An empty quoted text still becomes a token; ParseStep accepts it for "send" and refuses it
      // for "expect".
      tokens->push_back(std::move(token));
    } else {
      size_t start = i;
      // The branches above have ruled out these stop characters for the first byte, so the word
      // has at least one byte and the outer loop moves on. In S12=25# the word ends before the
      // "#".
      while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != ',' &&
             line[i] != '#' && line[i] != '"' && line[i] != '\r') {
        ++i;
      }
      tokens->push_back({std::string(line.substr(start, i - start)), false});
    }
  }
  return true;
}

// "3", "3s", "0.5s", "500ms".
bool ParseDuration(const std::string& text, MonoTime* out) {
  // The result is in nanoseconds and a bare number means seconds, so "3" and "3s" both become 3e9.
  double scale = 1e9;
  std::string number = text;
  // "ms" is tested before "s", because "500ms" also ends in "s" and would be left as "500m". The
  // size checks keep a lone unit from turning into an empty number.
  if (number.size() > 2 && number.ends_with("ms")) {
    scale = 1e6;
    number.resize(number.size() - 2);
  } else if (number.size() > 1 && number.back() == 's') {
    number.pop_back();
  }
  // With an empty string strtod would stop at the start, which is also the end, and the test below
  // would take it as 0.
  if (number.empty()) {
    return false;
  }
  char* end = nullptr;
  double value = std::strtod(number.c_str(), &end);
  // The whole text must be consumed, which refuses "5m" and "1.5.2". `!(value >= 0)` also catches
  // NaN, for which every ordered comparison is false. The limit applies before scaling, so the
  // largest result is 1e6 * 1e9 = 1e15, well within int64_t.
  if (end != number.c_str() + number.size() || !(value >= 0) || value > 1e6) {
    return false;
  }
  *out = MonoTime(static_cast<int64_t>(std::llround(value * scale)));
  return true;
}

// Accepts plain decimal digits only, without sign or blanks. `out` is written only on success, so
// a default already in it survives a bad value.
bool ParseInt(const std::string& text, int low, int high, int* out) {
  // Nine digits give at most 999999999, so `value` cannot overflow an int before the range check.
  if (text.empty() || text.size() > 9) {
    return false;
  }
  int value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') {
      return false;
    }
    value = value * 10 + (c - '0');
  }
  if (value < low || value > high) {
    return false;
  }
  *out = value;
  return true;
}

// Matches exact lower-case words and leaves `out` alone for anything else.
bool ParseSwitch(const std::string& text, bool* out) {
  if (text == "on" || text == "yes") {
    *out = true;
  } else if (text == "off" || text == "no") {
    *out = false;
  } else {
    return false;
  }
  return true;
}

struct OutcomeWord {
  std::string_view name;
  DialOutcome::Kind kind;
};
// Read in both directions: ParseOutcome looks up the name, OutcomeName the kind. A kind added to
// the enum needs a row here, or no scenario can name it and OutcomeName returns "?".
constexpr OutcomeWord kOutcomeWords[] = {
    {"connect", DialOutcome::Kind::kConnect},         {"busy", DialOutcome::Kind::kBusy},
    {"no-dial-tone", DialOutcome::Kind::kNoDialTone}, {"voice", DialOutcome::Kind::kVoice},
    {"no-answer", DialOutcome::Kind::kNoAnswer},      {"no-carrier", DialOutcome::Kind::kNoCarrier},
    {"silent", DialOutcome::Kind::kSilent},
};

// One outcome: KIND [RATE] [after DURATION], from tokens [*i, end).
bool ParseOutcome(const std::vector<Token>& t, size_t* i, DialOutcome* out, std::string* error) {
  // The caller guarantees that `*i` is inside the tokens. On success `*i` is left on the first
  // token not used: "connect 2400 after 3s" moves it by 4.
  const std::string& word = t[*i].text;
  bool known = false;
  for (const auto& w : kOutcomeWords) {
    if (word == w.name) {
      out->kind = w.kind;
      known = true;
    }
  }
  if (!known || t[*i].quoted) {
    *error = "unknown outcome \"" + word + "\"";
    return false;
  }
  ++*i;
  // Only "connect" may carry a rate. Excluding "," and "after" lets "connect after 2s, busy" leave
  // the rate at 0, which stands for the scenario's connect rate.
  if (out->kind == DialOutcome::Kind::kConnect && *i < t.size() && t[*i].text != "," &&
      t[*i].text != "after") {
    if (!ParseInt(t[*i].text, 1, 10000000, &out->rate)) {
      *error = "bad connect rate \"" + t[*i].text + "\"";
      return false;
    }
    ++*i;
  }
  if (*i < t.size() && t[*i].text == "after") {
    MonoTime delay;
    if (*i + 1 >= t.size() || !ParseDuration(t[*i + 1].text, &delay)) {
      *error = "\"after\" needs a duration such as 3s";
      return false;
    }
    // Storing even a zero delay sets the optional, so "after 0" stays distinct from no "after" at
    // all.
    out->after = delay;
    *i += 2;
  }
  return true;
}

// Reads outcomes separated by commas up to the end of the line. A list that is accepted has at
// least one entry.
bool ParseOutcomeList(const std::vector<Token>& t, size_t i, std::vector<DialOutcome>* out,
                      std::string* error) {
  out->clear();
  while (true) {
    // Checked on every round, so it catches both an empty list and a comma with nothing behind it,
    // as in "busy,".
    if (i >= t.size()) {
      *error = "an outcome is missing";
      return false;
    }
    DialOutcome outcome;
    if (!ParseOutcome(t, &i, &outcome, error)) {
      return false;
    }
    out->push_back(outcome);
    if (i >= t.size()) {
      return true;
    }
    if (t[i].text != ",") {
      *error = "unexpected \"" + t[i].text + "\" after an outcome";
      return false;
    }
    ++i;
  }
}

// Options after a step: NAME DURATION pairs from `allowed`.
bool ParseStepOptions(const std::vector<Token>& t, size_t i, CallerStep* step, std::string* error) {
  // Options may come in any order, and a repeated one overwrites the earlier value.
  while (i < t.size()) {
    const std::string& name = t[i].text;
    // Stays null unless the name belongs to this kind of step, so "typing" after "expect" is
    // refused as firmly as an unknown word.
    std::optional<MonoTime>* slot = nullptr;
    if (step->kind == CallerStep::Kind::kExpect && name == "pause") {
      slot = &step->pause;
    }
    if (step->kind == CallerStep::Kind::kExpect && name == "timeout") {
      slot = &step->timeout;
    }
    if (step->kind == CallerStep::Kind::kSend && name == "typing") {
      slot = &step->typing;
    }
    MonoTime value;
    if (slot == nullptr) {
      *error = "unexpected \"" + name + "\"";
      return false;
    }
    if (i + 1 >= t.size() || !ParseDuration(t[i + 1].text, &value)) {
      *error = "\"" + name + "\" needs a duration such as 0.5s";
      return false;
    }
    *slot = value;
    i += 2;
  }
  return true;
}

// Needs at least one token, which Parser::Line ensures by returning early on blank lines. Fields
// that the step's kind does not use keep their defaults.
bool ParseStep(const std::vector<Token>& t, CallerStep* step, std::string* error) {
  const std::string& word = t[0].text;
  if (word == "expect" || word == "send") {
    step->kind = word == "expect" ? CallerStep::Kind::kExpect : CallerStep::Kind::kSend;
    if (t.size() < 2 || !t[1].quoted) {
      *error = "\"" + word + "\" needs a quoted text";
      return false;
    }
    step->text = t[1].text;
    if (step->kind == CallerStep::Kind::kExpect && step->text.empty()) {
      *error = "\"expect\" needs a text that is not empty";
      return false;
    }
    // Tokens 0 and 1 are the keyword and its text, so options begin at 2.
    return ParseStepOptions(t, 2, step, error);
  }
  if (word == "pause" || word == "wait") {
    step->kind = CallerStep::Kind::kPause;
    if (t.size() != 2 || !ParseDuration(t[1].text, &step->duration)) {
      *error = "\"" + word + "\" needs one duration such as 0.5s";
      return false;
    }
    return true;
  }
  if (word == "drop" || word == "hangup") {
    step->kind = CallerStep::Kind::kDrop;
    if (t.size() != 1) {
      *error = "\"" + word + "\" takes nothing after it";
      return false;
    }
    return true;
  }
  *error = "unknown caller step \"" + word + "\"";
  return false;
}

// Carries the line count and the open script from one line to the next. It writes through `s_`, so
// the Scenario must outlive it.
class Parser {
 public:
  explicit Parser(Scenario* scenario) : s_(scenario) {}

  /// Reads the next line of the file (numbered from 1).
  bool Line(const std::vector<Token>& t, std::string* error) {
    // Counted before any check, so blank, comment and bad lines all advance the number that errors
    // report.
    ++line_;
    if (t.empty()) {
      return true;
    }
    if (t[0].quoted) {
      *error = "a line starts with a keyword, not a quoted text";
      return false;
    }
    // While a script is open every line is a step or "end"; a setting such as "echo on" there is
    // reported as an unknown caller step.
    if (script_ != nullptr) {
      return ScriptLine(t, error);
    }
    return SettingLine(t, error);
  }

  bool Finish(std::string* error) {
    if (script_ != nullptr) {
      *error = "script \"" + script_name_ + "\" has no \"end\"";
      return false;
    }
    return true;
  }

 private:
  bool ScriptLine(const std::vector<Token>& t, std::string* error) {
    if (t[0].text == "end") {
      if (t.size() != 1) {
        *error = "\"end\" takes nothing after it";
        return false;
      }
      script_ = nullptr;
      return true;
    }
    CallerStep step;
    // Keeps the position in the file with the step, so it can still be traced to its line after
    // parsing.
    step.line = line_;
    if (!ParseStep(t, &step, error)) {
      return false;
    }
    script_->push_back(std::move(step));
    return true;
  }

  bool SettingLine(const std::vector<Token>& t, std::string* error) {
    const std::string& key = t[0].text;
    // Gives an empty string for a missing token, so keywords can compare values without checking
    // the count first. The static string keeps the returned reference valid.
    auto value = [&](size_t k) -> const std::string& {
      static const std::string kNone;
      return k < t.size() ? t[k].text : kNone;
    };
    // `count` includes the keyword: need(2) means one value, and the message says so by
    // subtracting 1.
    auto need = [&](size_t count) {
      if (t.size() == count) {
        return true;
      }
      *error = "\"" + key + "\" takes " + std::to_string(count - 1) + " value(s)";
      return false;
    };
    if (key == "script") {
      if (!need(2)) {
        return false;
      }
      if (value(1) == "first-call") {
        script_ = &s_->first_call;
      } else if (value(1) == "call-back") {
        script_ = &s_->call_back;
      } else {
        *error = "unknown script \"" + value(1) + "\" (first-call or call-back)";
        return false;
      }
      script_name_ = value(1);
      // A second block with the same name replaces the earlier steps instead of adding to them.
      script_->clear();
      return true;
    }
    if (key == "start") {
      if (value(1) == "offline" && t.size() == 2) {
        s_->online_at_start = false;
        return true;
      }
      if (value(1) == "online" && (t.size() == 2 || t.size() == 3)) {
        s_->online_at_start = true;
        // Without a rate, `start_rate` keeps what it had: the default 2400, or the value of an
        // earlier "start" line.
        if (t.size() == 3 && !ParseInt(value(2), 1, 10000000, &s_->start_rate)) {
          *error = "bad rate \"" + value(2) + "\"";
          return false;
        }
        return true;
      }
      *error = "\"start\" is \"start online [RATE]\" or \"start offline\"";
      return false;
    }
    if (key == "connect-rate") {
      if (!need(2)) {
        return false;
      }
      if (!ParseInt(value(1), 1, 10000000, &s_->connect_rate)) {
        *error = "bad rate \"" + value(1) + "\"";
        return false;
      }
      return true;
    }
    if (key == "echo" || key == "verbose" || key == "quiet") {
      if (!need(2)) {
        return false;
      }
      bool* slot = key == "echo" ? &s_->echo : key == "verbose" ? &s_->verbose : &s_->quiet;
      if (!ParseSwitch(value(1), slot)) {
        *error = "\"" + key + "\" is on or off";
        return false;
      }
      return true;
    }
    if (key == "register") {
      return RegisterLine(t, error);
    }
    if (key == "dtr-mode") {
      if (!need(2)) {
        return false;
      }
      if (!ParseInt(value(1), 0, 3, &s_->dtr_mode)) {
        *error = "\"dtr-mode\" is 0 to 3, as in &D";
        return false;
      }
      return true;
    }
    if (key == "caller-pause" || key == "typing") {
      if (!need(2)) {
        return false;
      }
      MonoTime* slot = key == "typing" ? &s_->typing : &s_->caller_pause;
      if (!ParseDuration(value(1), slot)) {
        *error = "bad duration \"" + value(1) + "\"";
        return false;
      }
      return true;
    }
    if (key == "dial") {
      return DialLine(t, error);
    }
    *error = "unknown keyword \"" + key + "\"";
    return false;
  }

  // register S7=30
  bool RegisterLine(const std::vector<Token>& t, std::string* error) {
    std::string text = t.size() == 2 ? t[1].text : "";
    size_t eq = text.find('=');
    int reg = 0;
    int val = 0;
    // For "S7=30", `eq` is 2, so the parts are "7" and "30". The tests run in order: text[0] being
    // S or s puts `eq` at 1 or later, so `eq - 1` cannot wrap, and npos is ruled out before substr
    // uses it. "S=30" fails because ParseInt refuses the empty part.
    if (text.size() < 4 || (text[0] != 'S' && text[0] != 's') || eq == std::string::npos ||
        !ParseInt(text.substr(1, eq - 1), 0, 255, &reg) ||
        !ParseInt(text.substr(eq + 1), 0, 255, &val)) {
      *error = "\"register\" is written like register S7=30";
      return false;
    }
    // Appended in file order; naming a register twice leaves two entries.
    s_->registers.emplace_back(reg, val);
    return true;
  }

  bool DialLine(const std::vector<Token>& t, std::string* error) {
    if (t.size() < 3 || t[1].text == ",") {
      *error = "\"dial\" needs a number and its outcomes";
      return false;
    }
    // Built in a local list, so a bad outcome leaves the rules already stored untouched.
    std::vector<DialOutcome> outcomes;
    if (!ParseOutcomeList(t, 2, &outcomes, error)) {
      return false;
    }
    if (t[1].text == "default" && !t[1].quoted) {
      s_->default_outcomes = std::move(outcomes);
      return true;
    }
    NumberRule rule{t[1].text, DialDigits(t[1].text), std::move(outcomes)};
    if (rule.digits.empty()) {
      *error = "number \"" + rule.number + "\" has no digits";
      return false;
    }
    for (const NumberRule& other : s_->numbers) {
      // Compares digits, not spelling: "555-1234" and "(555) 1234" both reduce to 5551234 and
      // count as the same number.
      if (other.digits == rule.digits) {
        *error = "number \"" + rule.number + "\" is given twice";
        return false;
      }
    }
    s_->numbers.push_back(std::move(rule));
    return true;
  }

 public:
  int line() const { return line_; }

 private:
  int line_ = 0;
  Scenario* s_;
  // Points at the list in `s_` being filled; null means no script is open.
  std::vector<CallerStep>* script_ = nullptr;
  std::string script_name_;
};

}  // namespace

bool ParseScenario(std::string_view text, Scenario* scenario, std::string* error) {
  *scenario = Scenario();
  Parser parser(scenario);
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) {
      end = text.size();
    }
    std::vector<Token> tokens;
    std::string message;
    bool ok = Tokenize(text.substr(start, end - start), &tokens, &message);
    if (!ok) {
      // The parser still gets the line, now without tokens, so that its count advances. It returns
      // true for an empty line and leaves Tokenize's message in place for the error below.
      tokens.clear();
    }
    if (!parser.Line(tokens, &message) || !ok) {
      *error = "line " + std::to_string(parser.line()) + ": " + message;
      return false;
    }
    start = end + 1;
  }
  std::string message;
  if (!parser.Finish(&message)) {
    *error = "line " + std::to_string(parser.line()) + ": " + message;
    return false;
  }
  return true;
}

bool LoadScenario(const std::string& path, Scenario* scenario, std::string* error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    *error = path + ": cannot be read";
    return false;
  }
  std::ostringstream text;
  // An empty file sets the failbit of `text` because nothing is inserted, but str() still returns
  // an empty string, which parses to the defaults.
  text << in.rdbuf();
  std::string message;
  if (!ParseScenario(text.str(), scenario, &message)) {
    *error = path + ": " + message;
    return false;
  }
  return true;
}

// Drops everything else, so "9,555 0000" becomes 95550000. The result is empty when nothing
// matches, which DialLine refuses.
std::string DialDigits(std::string_view dial_string) {
  std::string digits;
  for (char c : dial_string) {
    if ((c >= '0' && c <= '9') || c == '*' || c == '#') {
      digits.push_back(c);
    }
  }
  return digits;
}

std::string_view OutcomeName(DialOutcome::Kind kind) {
  for (const auto& w : kOutcomeWords) {
    if (w.kind == kind) {
      return w.name;
    }
  }
  return "?";
}

std::string QuoteText(std::string_view text) {
  std::string out = "\"";
  // As unsigned char, byte 0xFF is 255 and prints as FF; a negative char would be widened and
  // print more digits than `hex` can hold.
  for (unsigned char c : text) {
    switch (c) {
      case '\r':
        out += "\\r";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '"':
        out += "\\\"";
        break;
      default:
        // Space (0x20) to "~" (0x7e) stay as they are. The escapes written here are all ones
        // ReadEscape understands, so the result can be pasted into a scenario.
        if (c < 0x20 || c >= 0x7f) {
          char hex[8];
          std::snprintf(hex, sizeof hex, "\\x%02X", c);
          out += hex;
        } else {
          out.push_back(static_cast<char>(c));
        }
    }
  }
  out += "\"";
  return out;
}

}  // namespace tornelle::sim
