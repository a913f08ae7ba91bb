#include "tests/support/tool_stand_ins.h"

#include <atomic>
#include <chrono>
#include <fstream>
#include <stdexcept>
#include <thread>

#include <gtest/gtest.h>

#include "platform/windows/win32.h"
#include "platform/windows/wide.h"

#ifndef MYKESTRIX_FAKE_TOOL
#error "MYKESTRIX_FAKE_TOOL must name the built recording tool fake"
#endif

namespace fs = std::filesystem;
using nlohmann::json;
using mykestrix::platform::windows::from_wide;
using mykestrix::platform::windows::to_wide;

namespace mykestrix::test {

namespace {

constexpr const wchar_t* VARIABLE = L"MYKESTRIX_FAKE_TOOL_DIR";

bool iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  }
  return true;
}

std::string error_text(DWORD code) { return "Windows error " + std::to_string(code); }

// A file's bytes, read so that it can be replaced meanwhile (empty when it cannot be opened).
std::string read_shared(const fs::path& file) {
  const HANDLE handle = ::CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return {};
  std::string bytes;
  char buffer[65536];
  DWORD n = 0;
  while (::ReadFile(handle, buffer, sizeof buffer, &n, nullptr) && n > 0) bytes.append(buffer, n);
  ::CloseHandle(handle);
  return bytes;
}

// The machine-wide turn to replace a stand-in, held while the object lives (bounded: a test
// program that died holding it leaves it abandoned, which counts as given up).
class InstallTurn {
 public:
  InstallTurn() : mutex_(::CreateMutexW(nullptr, FALSE, L"Local\\MyKestrixTestToolStandIns")) {
    EXPECT_NE(mutex_, nullptr) << "CreateMutexW: " << error_text(::GetLastError());
    if (!mutex_) return;
    const DWORD waited = ::WaitForSingleObject(mutex_, 30000);
    held_ = waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED;
    EXPECT_TRUE(held_) << "no turn to install a stand-in within 30 s";
  }
  InstallTurn(const InstallTurn&) = delete;
  InstallTurn& operator=(const InstallTurn&) = delete;
  ~InstallTurn() {
    if (held_) ::ReleaseMutex(mutex_);
    if (mutex_) ::CloseHandle(mutex_);
  }

 private:
  HANDLE mutex_;
  bool held_ = false;
};

}  // namespace

ToolStandIns::ToolStandIns() : dir_("mk-tools") {
  if (const wchar_t* old = _wgetenv(VARIABLE)) previous_ = old;
  if (_wputenv_s(VARIABLE, dir_.path().c_str()) != 0) throw std::runtime_error("cannot set MYKESTRIX_FAKE_TOOL_DIR");
}

ToolStandIns::~ToolStandIns() { _wputenv_s(VARIABLE, previous_ ? previous_->c_str() : L""); }

fs::path ToolStandIns::install_tool(std::string_view name, std::optional<fs::path> folder) const {
  const fs::path dir = folder.value_or(iequals(name, "powershell.exe") ? powershell_folder() : system_folder());
  const fs::path target = dir / to_wide(name);
  const std::string fake = read_shared(fake_tool_path());
  EXPECT_FALSE(fake.empty()) << "the built recording tool fake " << fake_tool_path().string();
  if (fake.empty()) return target;
  // The same bytes are there already (another test put them there, or an earlier run).
  if (read_shared(target) == fake) return target;
  // One test program at a time replaces a tool, and looks again first: a file is replaced
  // once, not again under a test program that has already found the new one and starts it.
  const InstallTurn turn;
  if (read_shared(target) == fake) return target;
  std::error_code ec;
  fs::create_directories(dir, ec);
  // A file of this call's own, then one move: a program starting the tool meanwhile finds
  // the old file or the new one, never half of one.
  static std::atomic<unsigned> count{0};
  const fs::path temp = dir / (to_wide(name) + L"." + std::to_wstring(::GetCurrentProcessId()) + L"." +
                               std::to_wstring(++count) + L".tmp");
  fs::copy_file(fake_tool_path(), temp, fs::copy_options::overwrite_existing, ec);
  EXPECT_FALSE(ec) << "cannot copy the fake to " << from_wide(temp.native()) << ": " << ec.message();
  if (ec) return target;
  // The move fails while a program runs the old file (an earlier build of the fake, say).
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  DWORD error = ERROR_SUCCESS;
  while (!::MoveFileExW(temp.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    error = ::GetLastError();
    if (std::chrono::steady_clock::now() > deadline) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  fs::remove(temp, ec);
  EXPECT_TRUE(read_shared(target) == fake)
      << "cannot put the stand-in at " << from_wide(target.native()) << ": " << error_text(error);
  return target;
}

void ToolStandIns::script_tool(std::string_view name, const json& script) const {
  const std::wstring file = to_wide(name);
  std::ofstream out(dir_.path() / (file + L".json"), std::ios::binary | std::ios::trunc);
  out << script.dump(2) << '\n';
  std::error_code ec;
  fs::remove(dir_.path() / (file + L".used.json"), ec);
}

std::vector<json> ToolStandIns::tool_calls() const {
  std::vector<json> calls;
  std::ifstream in(dir_.path() / "calls.jsonl", std::ios::binary);
  for (std::string line; std::getline(in, line);) {
    if (line.empty()) continue;
    json doc = json::parse(line, nullptr, false);
    if (doc.is_discarded()) throw std::runtime_error("not a JSON line in the tool calls: " + line);
    calls.push_back(std::move(doc));
  }
  return calls;
}

std::vector<json> ToolStandIns::tool_calls(std::string_view name) const {
  std::vector<json> calls;
  for (json& call : tool_calls()) {
    if (iequals(call.value("tool", std::string()), name)) calls.push_back(std::move(call));
  }
  return calls;
}

fs::path system_folder() {
  wchar_t buffer[MAX_PATH];
  const UINT length = ::GetSystemDirectoryW(buffer, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) throw std::runtime_error("GetSystemDirectoryW failed");
  return fs::path(std::wstring(buffer, length));
}

fs::path powershell_folder() { return system_folder() / L"WindowsPowerShell" / L"v1.0"; }

fs::path fake_tool_path() { return fs::path(MYKESTRIX_FAKE_TOOL); }

}  // namespace mykestrix::test
