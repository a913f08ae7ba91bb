// Display and debug texts of every AppError variant, and the sink contract.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <string>
#include <system_error>

#include "error/app_error.h"
#include "json/reader.h"
#include "tests/support/case_name.h"

namespace mykestrix {
namespace {

const ErrorSource kNotFound = ErrorSource::os(platform::SysError{2, "The system cannot find the file specified."});

struct Case {
  AppError error;
  std::string display;
  std::string debug;
  friend void PrintTo(const Case& c, std::ostream* out) { *out << c.debug; }
};

class Texts : public ::testing::TestWithParam<Case> {};

TEST_P(Texts, DisplayAndDebug) {
  const Case& c = GetParam();
  EXPECT_EQ(c.error.to_string(), c.display);
  EXPECT_EQ(c.error.debug(), c.debug);
  EXPECT_EQ(fmt::format("{}", c.error), c.display);
}

INSTANTIATE_TEST_SUITE_P(
    EveryVariant, Texts,
    ::testing::Values(
        Case{AppError::io("Failed to read settings", kNotFound),
             "Failed to read settings: The system cannot find the file specified. (os error 2)",
             "Io { context: \"Failed to read settings\", source: Os { code: 2, message: \"The system cannot find the "
             "file specified.\" } }"},
        Case{AppError::http("Failed to download", "HTTP 404",
                            ErrorSource::text("curl: (22) The requested URL returned error")),
             "Failed to download: HTTP 404",
             "Http { context: \"Failed to download\", message: \"HTTP 404\", source: \"curl: (22) The requested URL "
             "returned error\" }"},
        Case{AppError::json("Failed to parse hardware report",
                            json::Error{"missing field `Min`", json::Position{1, 42}}),
             "Failed to parse hardware report: missing field `Min` at line 1 column 42",
             "Json { context: \"Failed to parse hardware report\", source: Error(\"missing field `Min`\", line: 1, "
             "column: 42) }"},
        Case{AppError::app_shell("Failed to show window", ErrorSource::text("window not found")),
             "Failed to show window: window not found",
             "AppShell { context: \"Failed to show window\", source: \"window not found\" }"},
        Case{AppError::task_failed("Hardware scan", ErrorSource::text("task panicked")),
             "Hardware scan task failed: task panicked",
             "Join { context: \"Hardware scan task failed\", source: \"task panicked\" }"},
        Case{AppError::wmi("WMI query failed", ErrorSource::text("Invalid class")), "WMI query failed: Invalid class",
             "Wmi { context: \"WMI query failed\", source: \"Invalid class\" }"},
        Case{AppError::battery("Battery query failed", ErrorSource::text("no battery")),
             "Battery query failed: no battery",
             "Battery { context: \"Battery query failed\", source: \"no battery\" }"},
        Case{AppError::command_failed("powercfg", "1", "Invalid parameters\r\n"),
             "Command `powercfg` failed with status 1: Invalid parameters\r\n",
             "CommandFailed { program: \"powercfg\", status: \"1\", stderr: \"Invalid parameters\\r\\n\" }"},
        Case{AppError::command_failed("netsh", "exit code: 5", ""), "Command `netsh` failed with status exit code: 5: ",
             "CommandFailed { program: \"netsh\", status: \"exit code: 5\", stderr: \"\" }"},
        Case{AppError::resource_not_found("tweak foo"), "Resource not found: tweak foo",
             "ResourceNotFound(\"tweak foo\")"},
        Case{AppError::path_not_found("C:\\Drivers\\x.inf"), "Path not found: C:\\Drivers\\x.inf",
             "PathNotFound(\"C:\\\\Drivers\\\\x.inf\")"},
        Case{AppError::invalid_input("pid", "must be positive"), "Invalid input for pid: must be positive",
             "InvalidInput { field: \"pid\", reason: \"must be positive\" }"},
        Case{AppError::state_unavailable("Main tray icon"), "Required state unavailable: Main tray icon",
             "StateUnavailable(\"Main tray icon\")"},
        Case{AppError::message("Nothing to do"), "Nothing to do", "Message(\"Nothing to do\")"},
        Case{AppError::message(""), "", "Message(\"\")"},
        Case{AppError::owned_message("built \"text\""), "built \"text\"", "OwnedMessage(\"built \\\"text\\\"\")"},
        Case{AppError::owned_message(""), "", "OwnedMessage(\"\")"}),
    [](const auto& param_info) { return test::case_name(param_info.index, param_info.param.debug); });

TEST(AppError, VariantsKeepTheirDeclarationIndex) {
  EXPECT_EQ(AppError::io("c", kNotFound).kind.index(), 0U);
  EXPECT_EQ(AppError::command_failed("p", "s", "e").kind.index(), 7U);
  EXPECT_EQ(AppError::owned_message("x").kind.index(), 13U);
  EXPECT_TRUE(AppError::state_unavailable("x").is<AppError::StateUnavailable>());
}

TEST(AppError, StdErrorCodeSourcesShowTheSystemMessageAndCode) {
  const auto error =
      AppError::io("Failed to open", ErrorSource::os(std::make_error_code(std::errc::no_such_file_or_directory)));
  EXPECT_EQ(error.to_string(), "Failed to open: No such file or directory (os error 2)");
}

TEST(AppError, JsonSourcesFromTheReaderCarryItsPlace) {
  auto parsed = json::parse("[1,]");
  ASSERT_FALSE(parsed.has_value());
  EXPECT_EQ(AppError::json("Failed to parse", parsed.error()).to_string(),
            "Failed to parse: trailing comma at line 1 column 4");
}

class FailingSink final : public TextSink {
 public:
  explicit FailingSink(int writes_allowed) : left_(writes_allowed) {}
  bool write(std::string_view text) override {
    if (left_-- <= 0) return false;
    out += text;
    return true;
  }
  std::string out;

 private:
  int left_;
};

TEST(FormatAppError, FailsOnlyWhenTheSinkFails) {
  const auto error = AppError::io("ctx", kNotFound);
  FailingSink ok(100);
  EXPECT_TRUE(format_app_error(error, ok));
  EXPECT_EQ(ok.out, error.to_string());
  for (int allowed = 0; allowed < 3; ++allowed) {
    FailingSink failing(allowed);
    EXPECT_FALSE(format_app_error(error, failing)) << allowed;
  }
}

}  // namespace
}  // namespace mykestrix
