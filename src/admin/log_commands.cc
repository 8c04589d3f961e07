/*
 * Checks the options, feeds each log named to a single LogReport and prints that report once at
 * the end. A log that cannot be read ends the command before anything goes to the output, so no
 * partial counts appear there.
 */
#include "admin/log_commands.h"

#include "admin/locked_file.h"
#include "admin/log_report.h"

namespace tornelle {

int LogReportCommand(AdminContext& context, const CommandArgs& args) {
  const std::string by = args.Value("by", "month");
  if (by != "day" && by != "month") {
    return Complain(context, "--by \"" + by + "\": day or month", kAdminUsage);
  }
  std::optional<Date> since;
  if (args.Has("since")) {
    since = ParseDate(args.Value("since"));
    if (!since) {
      return Complain(context,
                      "--since \"" + args.Value("since") + "\" is no date: YYYY-MM-DD or YYYY-MM",
                      kAdminUsage);
    }
  }
  // One report takes all the logs, so a month split over two of them still gives one row per
  // outcome.
  LogReport report(by == "day" ? Period::kDay : Period::kMonth, since);
  std::string names;
  for (const std::string& operand : args.operands) {
    const std::string name = context.files.Resolve(operand);
    std::string contents, error;
    std::unique_ptr<InputFile> file = context.files.OpenForReading(name, &error);
    if (!file || !file->ReadAll(kMaxWholeFile, &contents, &error)) {
      return Complain(context, error, kAdminFailed);
    }
    // The report's count runs on over all logs; the difference is this log's share.
    const size_t strange_before = report.strange_lines();
    // AddLog derives the years from this time, so each log is dated by its own last write, or by
    // the present when that is not known.
    report.AddLog(contents, context.files.LastWritten(name).value_or(context.clock.Local()));
    if (const size_t strange = report.strange_lines() - strange_before; strange > 0) {
      context.err << "tornelle-admin: " << name << ": " << strange
                  << (strange == 1 ? " line is" : " lines are") << " no log entry, left out\n";
    }
    names += (names.empty() ? "" : ", ") + name;
  }
  if (args.Has("csv")) {
    context.out << report.Csv();
  } else {
    context.out << report.Table("Outcomes in " + names + ", by " + by +
                                (since ? " since " + args.Value("since") : "") + ":");
  }
  return kAdminOk;
}

}  // namespace tornelle
