#include "cli.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "cli_checks.h"
#include "cli_convert.h"
#include "cli_options.h"
#include "util/log.h"
#include "util/str.h"
#include "util/term.h"

namespace kxmirror {

// ---- option scanner ----------------------------------------------------------------------
//
// getopt_long conventions: options and non-options may be mixed (non-options are collected
// behind), "--" ends the options, short letters may be grouped, a long name may be
// abbreviated to a unique prefix, optional arguments bind only as --name=value. The
// diagnostics are ours, so that they read the same on every platform.

namespace {

constexpr int SCAN_END = -1;
constexpr int SCAN_ERROR = -2;

class option_scanner {
 public:
  option_scanner(int argc, char* argv[]) : argc_(argc), argv_(argv) {}

  // The next option's value (its short letter or long-only identifier), SCAN_END when
  // no option is left, or SCAN_ERROR after a diagnostic on standard error.
  int next(const char** optarg) {
    *optarg = nullptr;
    if (cluster_ && *cluster_) {
      return scan_short(optarg);
    }
    while (index_ < argc_) {
      const char* arg = argv_[index_];
      if (std::strcmp(arg, "--") == 0) {
        ++index_;
        while (index_ < argc_) {
          nonopts_.push_back(argv_[index_++]);
        }
        break;
      }
      if (arg[0] != '-' || arg[1] == '\0') {
        nonopts_.push_back(arg);
        ++index_;
        continue;
      }
      ++index_;
      if (arg[1] == '-') {
        return scan_long(arg + 2, optarg);
      }
      cluster_ = arg + 1;
      return scan_short(optarg);
    }
    return SCAN_END;
  }

  // Arguments that are not options, in their order, once the scan reached its end.
  const std::vector<const char*>& nonopts() const { return nonopts_; }

 private:
  void diag(const char* fmt, ...) __attribute__((format(gnu_printf, 2, 3))) {
    std::fprintf(stderr, "%s: ", argv_[0]);
    va_list ap;
    va_start(ap, fmt);
    std::vfprintf(stderr, fmt, ap);
    va_end(ap);
    std::fputc('\n', stderr);
  }

  static int value_of(const vl_option& opt) { return opt.shortopt ? opt.shortopt : opt.longopt_id; }

  int scan_short(const char** optarg) {
    char c = *cluster_++;
    const vl_option* opt = nullptr;
    for (std::size_t i = 0; i < options_count; ++i) {
      if (options[i].shortopt == c) {
        opt = &options[i];
        break;
      }
    }
    if (!opt) {
      cluster_ = nullptr;
      diag("unknown option -- %c", c);
      return SCAN_ERROR;
    }
    if (opt->argdesc) {
      if (*cluster_) {
        *optarg = cluster_;  // attached: -b8M
      } else if (!opt->optional_arg) {
        if (index_ >= argc_) {
          cluster_ = nullptr;
          diag("option requires an argument -- %c", c);
          return SCAN_ERROR;
        }
        *optarg = argv_[index_++];
      }
      cluster_ = nullptr;
    }
    return value_of(*opt);
  }

  int scan_long(const char* text, const char** optarg) {
    const char* equal = std::strchr(text, '=');
    std::size_t name_len = equal ? static_cast<std::size_t>(equal - text) : std::strlen(text);
    const vl_option* found = nullptr;
    bool ambiguous = false;
    for (std::size_t i = 0; i < options_count; ++i) {
      const char* name = options[i].longopt;
      if (!name || std::strncmp(name, text, name_len) != 0) {
        continue;
      }
      if (std::strlen(name) == name_len) {
        found = &options[i];  // an exact match wins over abbreviations
        ambiguous = false;
        break;
      }
      if (found) {
        ambiguous = true;
      } else {
        found = &options[i];
      }
    }
    int len = static_cast<int>(name_len);
    if (ambiguous) {
      diag("ambiguous option -- %.*s", len, text);
      return SCAN_ERROR;
    }
    if (!found) {
      diag("unknown option -- %s", text);
      return SCAN_ERROR;
    }
    if (!found->argdesc) {
      if (equal) {
        diag("option doesn't take an argument -- %.*s", len, text);
        return SCAN_ERROR;
      }
    } else if (equal) {
      *optarg = equal + 1;
    } else if (!found->optional_arg) {
      if (index_ >= argc_) {
        diag("option requires an argument -- %s", text);
        return SCAN_ERROR;
      }
      *optarg = argv_[index_++];
    }
    return value_of(*found);
  }

  int argc_;
  char** argv_;
  int index_ = 1;
  const char* cluster_ = nullptr;  // rest of a group of short letters
  std::vector<const char*> nonopts_;
};

bool parse_args_with_scanner(vistrel_cli_args* args, int argc, char* argv[]) {
  option_scanner scanner(argc, argv);
  for (;;) {
    const char* optarg;
    int c = scanner.next(&optarg);
    if (c == SCAN_END) {
      break;
    }
    if (c == SCAN_ERROR || !vl_cli_handle_option(args, c, optarg)) {
      return false;
    }
  }
  return vl_cli_check_options(&args->opts, scanner.nonopts());
}

// The mode of the last raw "--pause-on-exit" argument, so that it applies even when the
// parse failed before reaching it.
vl_pause_on_exit pause_on_exit_from_raw_args(int argc, char* argv[]) {
  static const char prefix[] = "--pause-on-exit";
  constexpr std::size_t prefix_len = sizeof(prefix) - 1;
  for (int i = argc - 1; i > 0; --i) {
    const char* arg = argv[i];
    if (std::strncmp(arg, prefix, prefix_len) != 0) {
      continue;
    }
    const char* rest = arg + prefix_len;
    if (*rest == '\0') {
      return VL_PAUSE_ON_EXIT_TRUE;
    }
    if (std::strcmp(rest, "=true") == 0) {
      return VL_PAUSE_ON_EXIT_TRUE;
    }
    if (std::strcmp(rest, "=if-error") == 0) {
      return VL_PAUSE_ON_EXIT_IF_ERROR;
    }
    if (std::strcmp(rest, "=false") == 0) {
      return VL_PAUSE_ON_EXIT_FALSE;
    }
    return VL_PAUSE_ON_EXIT_UNSET;
  }
  return VL_PAUSE_ON_EXIT_UNSET;
}

}  // namespace

vl_pause_on_exit vl_pause_on_exit_default() {
  return vl_term_is_own_console() ? VL_PAUSE_ON_EXIT_IF_ERROR : VL_PAUSE_ON_EXIT_FALSE;
}

bool vistrel_parse_args(vistrel_cli_args* args, int argc, char* argv[]) {
  bool ok;
  try {
    ok = parse_args_with_scanner(args, argc, argv);
  } catch (const std::bad_alloc&) {
    // Only the list of non-option arguments allocates.
    LOG_OOM();
    ok = false;
  }
  if (!ok && args->pause_on_exit == VL_PAUSE_ON_EXIT_UNSET) {
    args->pause_on_exit = pause_on_exit_from_raw_args(argc, argv);
  }
  if (args->pause_on_exit == VL_PAUSE_ON_EXIT_UNSET) {
    args->pause_on_exit = vl_pause_on_exit_default();
  }
  return ok;
}

// ---- usage text --------------------------------------------------------------------------

namespace {

unsigned usage_columns() {
  unsigned cols;
  if (vl_term_stderr_is_tty() && vl_term_get_size(nullptr, &cols)) {
    return cols < 20 ? 20 : cols;
  }
  return 80;
}

void print_wrapped(const char* text, unsigned cols, unsigned indent) {
  std::optional<std::string> wrapped = vl_str_wrap_lines(text, cols, indent);
  std::printf("%s\n", wrapped ? wrapped->c_str() : "<ERROR>");
}

std::string option_header(const vl_option& opt) {
  std::string header;
  if (opt.shortopt) {
    header += '-';
    header += opt.shortopt;
    if (opt.longopt) {
      header += ", ";
    }
  }
  if (opt.longopt) {
    header += "--";
    header += opt.longopt;
  }
  if (opt.argdesc) {
    if (opt.optional_arg) {
      header += "[=";
      header += opt.argdesc;
      header += ']';
    } else {
      header += '=';
      header += opt.argdesc;
    }
  }
  return header;
}

}  // namespace

void vistrel_print_usage(const char* arg0) {
  unsigned cols = usage_columns();
  std::printf("Usage: %s [options]\n\nOptions:\n", arg0);
  for (std::size_t i = 0; i < options_count; ++i) {
    const vl_option& opt = options[i];
    if (!opt.text) {
      continue;
    }
    try {
      std::printf("\n    %s\n", option_header(opt).c_str());
    } catch (const std::bad_alloc&) {
      std::printf("\n<ERROR>\n");
    }
    print_wrapped(opt.text, cols, 8);
  }

  std::printf("\nShortcuts:");
  std::optional<std::string> intro = vl_str_wrap_lines(
      "In the following list, MOD is the shortcut modifier. By default, it's (left) Alt or "
      "(left) Super, but it can be configured by --shortcut-mod (see above).",
      cols, 4);
  std::printf("\n%s\n", intro ? intro->c_str() : "<ERROR>");
  for (std::size_t i = 0; i < shortcuts_count; ++i) {
    std::printf("\n");
    for (const char* key : shortcuts[i].shortcuts) {
      if (key) {
        std::printf("    %s\n", key);
      }
    }
    print_wrapped(shortcuts[i].text, cols, 8);
  }

  std::printf("\nEnvironment variables:");
  for (std::size_t i = 0; i < envvars_count; ++i) {
    std::printf("\n    %s\n", envvars[i].name);
    print_wrapped(envvars[i].text, cols, 8);
  }

  std::printf("\nExit status:\n");
  for (std::size_t i = 0; i < exit_statuses_count; ++i) {
    std::optional<std::string> text = vl_str_wrap_lines(exit_statuses[i].text, cols, 9);
    if (text && text->size() >= 9) {
      // The code takes the place of the first line's indent.
      std::printf("    %3u  %s\n", exit_statuses[i].value, text->c_str() + 9);
    } else {
      std::printf("<ERROR>\n");
    }
  }
}

}  // namespace kxmirror