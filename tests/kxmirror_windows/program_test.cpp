// The real kxmirror.exe, run as a child under Windows: its texts, its exit codes and the
// resources it carries (manifest, icon, version block), read back through Windows' own calls.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "sys/win/win32.h"
#include "tests/kxmirror_windows/win_run.h"
#include "tests/support/temp_dir.h"

namespace kxmirror {
namespace {

using testing::test_folder;
using testing::win_run;
using testing::win_run_result;

const std::string banner = "kxmirror 4.0 <https://www.mykestrix.com/kxmirror>";

std::string program() { return (test_folder().parent_path().parent_path() / "app" / "kxmirror.exe").string(); }

// Without "\r": the output on Windows ends its lines with "\r\n".
std::string plain(std::string text) {
  std::erase(text, '\r');
  return text;
}

win_run_result run_program(const std::vector<std::string>& args) {
  mykestrix::test::TempDir dir("kxmirror-program");
  std::vector<std::string> argv{program()};
  argv.insert(argv.end(), args.begin(), args.end());
  win_run_result r = win_run(argv, {}, dir.path(), 30000);
  EXPECT_TRUE(r.started) << "could not start " << program();
  EXPECT_FALSE(r.timed_out) << "kxmirror.exe did not end within 30 s";
  r.out = plain(r.out);
  r.err = plain(r.err);
  return r;
}

TEST(ProgramWindows, VersionNamesTheLinkedLibraries) {
  win_run_result r = run_program({"--version"});
  EXPECT_EQ(r.exit_code, 0u);
  EXPECT_TRUE(r.out.starts_with(banner + "\n")) << r.out;
  for (const char* line : {"Dependencies (compiled / linked):", " - SDL: ", " - libavcodec: ", " - libavformat: ",
                           " - libavutil: ", " - libusb: "}) {
    EXPECT_NE(r.out.find(line), std::string::npos) << line << " in\n" << r.out;
  }
  EXPECT_EQ(r.err, "");
}

TEST(ProgramWindows, HelpPrintsTheUsage) {
  win_run_result r = run_program({"--help"});
  EXPECT_EQ(r.exit_code, 0u);
  EXPECT_TRUE(r.out.starts_with(banner + "\n")) << r.out.substr(0, 200);
  EXPECT_NE(r.out.find("Usage: "), std::string::npos);
  EXPECT_NE(r.out.find("--time-limit=seconds"), std::string::npos);
  EXPECT_NE(r.out.find("Exit status:"), std::string::npos);
  EXPECT_NE(r.out.find("Device disconnected while running"), std::string::npos);
}

TEST(ProgramWindows, RefusedCommandLinesExitWithOne) {
  struct refused_case {
    std::vector<std::string> args;
    std::string err;
  };
  const std::string exe = program();
  const refused_case cases[] = {
      {{"-h", "--no-video", "--no-audio", "--no-control"},
       "ERROR: No video, no audio, no control, no OTG: nothing to do\n"},
      {{"-b", "2148M"}, "ERROR: Could not parse bit-rate: 2148M\n"},
      {{"--window-x=-32768"}, "ERROR: Could not parse window position: value (-32768) out-of-range (-32767; 32767)\n"},
      {{"--foo"}, exe + ": unknown option -- foo\n"},
      {{"--tcpip", "10.0.0.1"}, "ERROR: Unexpected additional argument: 10.0.0.1\n"},
      // Arguments arrive as UTF-8 whatever the code page: the file name comes back unchanged.
      {{"--record=\xc3\xa9t\xc3\xa9 \xe6\x97\xa5"},
       "ERROR: No format specified for \"\xc3\xa9t\xc3\xa9 \xe6\x97\xa5\" (try with --record-format=mkv)\n"},
      {{"--record=with space.MP4"},
       "ERROR: No format specified for \"with space.MP4\" (try with --record-format=mkv)\n"},
      {{"--keyboard=aoa"},
       "ERROR: On Windows, it is not possible to open a USB device already open by another process (like adb).\n"
       "ERROR: Therefore, --keyboard=aoa and --mouse=aoa may only work in OTGmode (--otg).\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.err);
    win_run_result r = run_program(c.args);
    EXPECT_EQ(r.exit_code, 1u);
    EXPECT_EQ(r.out, banner + "\n");
    EXPECT_EQ(r.err, c.err);
  }
}

// The resources as Windows reads them from the file.
class program_image {
 public:
  program_image() : module_(LoadLibraryExW(path().c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE)) {}
  ~program_image() {
    if (module_) {
      FreeLibrary(module_);
    }
  }
  program_image(const program_image&) = delete;
  program_image& operator=(const program_image&) = delete;

  static std::wstring path() { return std::filesystem::path(program()).wstring(); }
  HMODULE get() const { return module_; }

  std::string resource(const wchar_t* type, const wchar_t* name) const {
    HRSRC found = FindResourceW(module_, name, type);
    if (!found) {
      return {};
    }
    HGLOBAL loaded = LoadResource(module_, found);
    const char* data = static_cast<const char*>(LockResource(loaded));
    return std::string(data, SizeofResource(module_, found));
  }

 private:
  HMODULE module_;
};

TEST(ProgramWindows, CarriesTheDpiAwareManifestAndTheIcon) {
  program_image image;
  ASSERT_TRUE(image.get()) << "cannot load " << program() << " as data";
  std::string manifest = image.resource(MAKEINTRESOURCEW(24), MAKEINTRESOURCEW(1));
  ASSERT_FALSE(manifest.empty()) << "no application manifest";
  EXPECT_NE(manifest.find(">true</dpiAware>"), std::string::npos) << manifest;
  EXPECT_NE(manifest.find(">PerMonitorV2</dpiAwareness>"), std::string::npos) << manifest;
  // The icon group's first entry is the 128-pixel image.
  std::string group = image.resource(MAKEINTRESOURCEW(14), MAKEINTRESOURCEW(1));
  ASSERT_GE(group.size(), 6u + 14u) << "no icon group";
  EXPECT_EQ(static_cast<unsigned char>(group[4]), 1u);  // one image
  EXPECT_EQ(static_cast<unsigned char>(group[6]), 128u);
}

TEST(ProgramWindows, CarriesTheVersionBlock) {
  std::wstring file = program_image::path();
  DWORD ignored = 0;
  DWORD size = GetFileVersionInfoSizeW(file.c_str(), &ignored);
  ASSERT_GT(size, 0u) << "no version block";
  std::vector<char> block(size);
  ASSERT_TRUE(GetFileVersionInfoW(file.c_str(), 0, size, block.data()));
  struct field {
    const wchar_t* name;
    const wchar_t* value;
  };
  const field fields[] = {
      {L"FileDescription", L"Display and control your Android device"},
      {L"ProductName", L"kxmirror"},
      {L"InternalName", L"kxmirror"},
      {L"OriginalFilename", L"kxmirror.exe"},
      {L"ProductVersion", L"4.0"},
  };
  for (const field& f : fields) {
    std::wstring query = std::wstring(L"\\StringFileInfo\\040904B0\\") + f.name;
    wchar_t* value = nullptr;
    UINT len = 0;
    ASSERT_TRUE(VerQueryValueW(block.data(), query.c_str(), reinterpret_cast<void**>(&value), &len))
        << "no " << std::filesystem::path(f.name).string();
    EXPECT_EQ(std::wstring(value), f.value);
  }
}

}  // namespace
}  // namespace kxmirror
