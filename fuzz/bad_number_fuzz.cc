// The bad-number check fed any list and number, on a board with or without
// an area code of its own: it agrees with the plain reading of the rule (a
// line, without its CR LF or LF, written as a number refuses the numbers
// whose ten digits or local seven begin with its digits; any other line
// refuses the numbers written beginning with it), also when the list comes
// in pieces cut anywhere, and the check on disk ends the run only as
// refused.
#include <algorithm>

#include "fuzz/fuzz_support.h"
#include "fuzz/fuzz_target.h"
#include "phone/bad_number.h"
#include "phone/phone_digits.h"
#include "phone/phone_number.h"

using namespace tornelle;

namespace {

bool WrittenAsNumber(std::string_view line) {
  return std::any_of(line.begin(), line.end(), IsDigit) &&
         std::all_of(line.begin(), line.end(),
                     [](char c) { return IsDigit(c) || IsNumberSeparator(c); });
}

bool PlainReading(std::string_view list, std::string_view number, std::string_view own) {
  const std::string screened = NormalisedNumber(number, own);
  const std::string local(screened.substr(screened.size() - std::min<size_t>(screened.size(), 7)));
  size_t pos = 0;
  while (pos < list.size()) {
    size_t lf = list.find('\n', pos);
    size_t end = lf == std::string_view::npos ? list.size() : lf;
    std::string_view line = list.substr(pos, end - pos);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    const std::string digits = DigitsOf(line);
    if (WrittenAsNumber(line) ? screened.starts_with(digits) || local.starts_with(digits)
                              : number.starts_with(line)) {
      return true;
    }
    if (lf == std::string_view::npos) break;
    pos = lf + 1;
  }
  return false;
}

}  // namespace

FUZZ_TARGET(bad_number) {
  fuzz::InputReader in(data, size);
  const std::string number = in.Take(in.Byte() % 24);
  const uint8_t shape = in.Byte();
  const size_t piece = 1 + shape % 16;
  const std::string own = shape & 16 ? "217" : "";
  const std::string list = in.Rest();
  const std::vector<std::string> forms = ScreeningForms(NormalisedNumber(number, own));
  const bool holds = BadListHolds(list, number, forms);
  FUZZ_CHECK(holds == PlainReading(list, number, own));

  BadListScan scan(number, forms);
  for (size_t at = 0; at < list.size(); at += piece) {
    scan.Feed(std::string_view(list).substr(at, piece));
  }
  FUZZ_CHECK(scan.Finish() == holds);

  fuzz::FuzzRun f;
  f.fake.dir.Write("bad.lst", list);
  f.run.Config.BADNUMBER = "bad.lst";
  f.run.Config.BadNumberGiven = true;
  if (!own.empty()) f.run.Config.AreaCodes = {own};
  f.run.Call.SelectedNumber = number;
  int code = EndingOf(f.run, [&] {
    CheckBadNumber(f.run.Platform.files, f.run.Config, f.run.Call.SelectedNumber);
  });
  FUZZ_CHECK(code == (holds ? kExitBadNumber : -1));
  FUZZ_CHECK(f.fake.dir.Read("bad.lst") == list);
}
