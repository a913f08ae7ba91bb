#pragma once
// What the recording tool fake needs of the system it runs on: its environment as UTF-8, its standard streams as raw bytes, a lock on the record folder, and the process
// ids and creation flags it records. One implementation per system.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace mykestrix::fake_tool {

// A variable of the process environment, UTF-8; nullopt when it is not set.
std::optional<std::string> env_value(const std::string& name);

// UTF-8 text to a path and back.
std::filesystem::path path_from_text(const std::string& text);
std::string path_text(const std::filesystem::path& path);

// Everything on standard input; empty when it is a terminal (nobody will type into it).
std::string read_stdin();

enum class Stream { Out, Err };
// Writes the bytes as they are (no line-end translation).
void write_stream(Stream stream, std::string_view bytes);

// An exclusive lock on a file of the record folder, held while the object lives; several
// fakes started at once take turns. Without the file (it cannot be made) nothing is locked.
class FolderLock {
 public:
  explicit FolderLock(const std::filesystem::path& file);
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;
  ~FolderLock();

 private:
  std::intptr_t handle_;
};

std::uint32_t process_id();
std::uint32_t parent_process_id();

// The creation flags as "0x%08X", as far as this system lets the child see them; nullopt
// when it cannot tell.
std::optional<std::string> creation_flags();

}  // namespace mykestrix::fake_tool
