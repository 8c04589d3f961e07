#include "support/command_options.h"

#include <getopt.h>

#include <mutex>
#include <string_view>

#include "support/nearest_word.h"

namespace tornelle {
namespace {

// getopt_long keeps its position in globals; one reading at a time.
std::mutex getopt_mutex;

// Option values getopt_long gives back: the spec's index past every byte.
constexpr int kFirstLongId = 256;

// "; did you mean '--check'?" for a long option that is a slip of a known
// one, else nothing.
std::string DidYouMean(std::string_view argument, const std::vector<OptionSpec>& specs) {
  if (!argument.starts_with("--")) {
    return "";
  }
  std::string_view name = argument.substr(2);
  name = name.substr(0, name.find('='));
  std::vector<std::string_view> known;
  known.reserve(specs.size());
  for (const OptionSpec& spec : specs) {
    known.emplace_back(spec.name);
  }
  const std::string nearest = NearestWord(name, known);
  return nearest.empty() ? "" : "; did you mean '--" + nearest + "'?";
}

// The complaint for what getopt_long refused (`code` ':' for a missing
// value, '?' for the rest).
std::string OptionError(int code, const char* argument, const std::vector<OptionSpec>& specs) {
  for (const OptionSpec& spec : specs) {
    const bool named = optopt >= kFirstLongId
                           ? &spec == &specs[static_cast<size_t>(optopt - kFirstLongId)]
                           : optopt != 0 && optopt == spec.short_name;
    if (!named) {
      continue;
    }
    if (code == ':') {
      return optopt >= kFirstLongId
                 ? std::string("option '--") + spec.name + "' requires an argument"
                 : std::string("option requires an argument -- '") + spec.short_name + "'";
    }
    return std::string("option '--") + spec.name + "' doesn't allow an argument";
  }
  if (optopt != 0) {
    return std::string("invalid option -- '") + static_cast<char>(optopt) + "'";
  }
  return std::string("unrecognized option '") + argument + "'" + DidYouMean(argument, specs);
}

}  // namespace

ReadOptions ReadCommandOptions(const std::vector<std::string>& args,
                               const std::vector<OptionSpec>& specs) {
  std::vector<option> longs;
  std::string shorts = ":";  // a missing value comes back as ':'
  for (size_t i = 0; i < specs.size(); ++i) {
    const OptionSpec& spec = specs[i];
    const int has_arg = spec.value == OptionValue::kNone       ? no_argument
                        : spec.value == OptionValue::kRequired ? required_argument
                                                               : optional_argument;
    longs.push_back({spec.name, has_arg, nullptr, kFirstLongId + static_cast<int>(i)});
    if (spec.short_name != 0) {
      shorts += spec.short_name;
      shorts += spec.value == OptionValue::kNone ? "" : ":";
    }
  }
  longs.push_back({nullptr, 0, nullptr, 0});

  std::vector<std::string> texts{"program"};
  texts.insert(texts.end(), args.begin(), args.end());
  std::vector<char*> argv;
  argv.reserve(texts.size() + 1);
  for (std::string& text : texts) {
    argv.push_back(text.data());
  }
  argv.push_back(nullptr);
  const int argc = static_cast<int>(texts.size());

  ReadOptions read;
  const std::lock_guard lock(getopt_mutex);
  opterr = 0;  // the complaint is ours to word
  optind = 0;  // 0, not 1: glibc then forgets a half-read cluster too
  for (;;) {
    const int code = getopt_long(argc, argv.data(), shorts.c_str(), longs.data(), nullptr);
    if (code == -1) {
      break;
    }
    if (code == '?' || code == ':') {
      read.error = OptionError(code, argv[optind - 1], specs);
      return read;
    }
    size_t spec = 0;
    if (code >= kFirstLongId) {
      spec = static_cast<size_t>(code - kFirstLongId);
    } else {
      while (specs[spec].short_name != code) {
        ++spec;
      }
    }
    GivenOption given{spec, optarg ? std::optional<std::string>(optarg) : std::nullopt};
    read.given.push_back(std::move(given));
    if (specs[spec].final) {
      return read;
    }
  }
  read.operands.assign(argv.begin() + optind, argv.end() - 1);
  return read;
}

}  // namespace tornelle
