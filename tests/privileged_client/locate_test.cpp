// The helper program and hardware-monitor runtime searches, on real folders.
#include <fstream>

#include <gtest/gtest.h>

#include "platform/environment.h"
#include "privileged/client/locate.h"
#include "tests/support/temp_dir.h"

namespace mykestrix::privileged {
namespace {

namespace fs = std::filesystem;

class EnvGuard {
 public:
  EnvGuard() {
    for (const char* n : {"MYKESTRIX_HWMON_DIR", "MYKESTRIX_HWMON_BACKEND"}) {
      saved_.emplace_back(n, platform::get_env(n));
      platform::unset_env(n);
    }
  }
  ~EnvGuard() {
    for (const auto& [n, v] : saved_) v ? platform::set_env(n, *v) : platform::unset_env(n);
  }

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

fs::path runtime_at(const fs::path& folder) {
  fs::create_directories(folder);
  std::ofstream(folder / std::string(HWMON_WRAPPER_FILE)) << "x";
  return folder;
}

TEST(HelperSearch, ProgramFolderComesBeforeResourceFolder) {
  test::TempDir a, b;
  HelperLocations where{a.path(), b.path(), std::nullopt};
  EXPECT_EQ(find_helper_program(where).error(), "MyKestrix service binary not found: mykestrix-service.exe");
  std::ofstream(b.path() / "mykestrix-service.exe") << "";
  EXPECT_EQ(*find_helper_program(where), b.path() / "mykestrix-service.exe");
  std::ofstream(a.path() / "mykestrix-service.exe") << "";
  EXPECT_EQ(*find_helper_program(where), a.path() / "mykestrix-service.exe");
}

TEST(HelperSearch, RuntimeFolderFromEnvironmentIsTheOnlyCandidate) {
  EnvGuard env;
  test::TempDir dir;
  auto good = runtime_at(dir.path() / "res" / "hwmon" / "v1");
  HelperLocations where{std::nullopt, dir.path() / "res", std::nullopt};
  platform::set_env("MYKESTRIX_HWMON_DIR", (dir.path() / "empty").string());
  EXPECT_EQ(find_hwmon_runtime(where).error(),
            "MyKestrix hardware monitor runtime not found: " +
                (dir.path() / "empty" / "ManagedxCulmoraHardwareMonitorWrapper.dll").string());
  // A folder under the wrapper's name does not count.
  fs::create_directories(dir.path() / "empty" / "ManagedxCulmoraHardwareMonitorWrapper.dll");
  EXPECT_FALSE(find_hwmon_runtime(where));
  platform::set_env("MYKESTRIX_HWMON_DIR", good.string());
  EXPECT_EQ(*find_hwmon_runtime(where), good);
}

TEST(HelperSearch, BackendValuesAndCandidateOrder) {
  EnvGuard env;
  test::TempDir dir;
  const fs::path src = dir.path() / "src";
  HelperLocations where{dir.path() / "exe", dir.path() / "res", src};
  runtime_at(src / "resources" / "hwmon" / "ring0");

  struct Case {
    std::optional<std::string> backend;
    std::string expected;  // a folder below dir, or an error text
    bool ok;
  };
  const std::vector<Case> cases{
      {"WinRing0", (src / "resources" / "hwmon" / "ring0").string(), true},
      {"V0", (src / "resources" / "hwmon" / "ring0").string(), true},
      {std::nullopt, "MyKestrix hardware monitor runtime not found for backend: pawnio", false},
      {"PawnIO", "MyKestrix hardware monitor runtime not found for backend: pawnio", false},
      {"", "unsupported hardware monitor variant: ", false},
      {"Other", "unsupported hardware monitor variant: other", false},
  };
  for (const auto& c : cases) {
    if (c.backend)
      platform::set_env("MYKESTRIX_HWMON_BACKEND", *c.backend);
    else
      platform::unset_env("MYKESTRIX_HWMON_BACKEND");
    auto r = find_hwmon_runtime(where);
    ASSERT_EQ(r.has_value(), c.ok) << c.backend.value_or("(unset)");
    EXPECT_EQ(c.ok ? r->string() : r.error(), c.expected);
  }

  platform::unset_env("MYKESTRIX_HWMON_BACKEND");
  auto exe = runtime_at(dir.path() / "exe" / "hwmon" / "v1");
  EXPECT_EQ(*find_hwmon_runtime(where), exe);
  auto res = runtime_at(dir.path() / "res" / "hwmon" / "v1");
  EXPECT_EQ(*find_hwmon_runtime(where), res);
}

}  // namespace
}  // namespace mykestrix::privileged
