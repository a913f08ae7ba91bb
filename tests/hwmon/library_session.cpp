#include "library_session.h"

#include <dlfcn.h>
#include <stdlib.h>

#include <fstream>
#include <sstream>
#include <vector>

namespace mykestrix::test {

TempProfile::TempProfile() {
  std::filesystem::create_directories(hwmon());
  setenv("MYKESTRIX_MACHINE", root().c_str(), 1);
}

TempProfile::~TempProfile() { unsetenv("MYKESTRIX_MACHINE"); }

void TempProfile::write(const std::string& name, const std::string& bytes) const {
  const auto path = hwmon() / name;
  std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string TempProfile::read(const std::string& name) const {
  std::ifstream in(hwmon() / name, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

namespace {
template <class Fn>
void bind(void* handle, const char* name, Fn*& slot) {
  slot = reinterpret_cast<Fn*>(dlsym(handle, name));
}
}  // namespace

LoadedLibrary::LoadedLibrary(const std::string& file) {
  handle_ = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle_ == nullptr) {
    error_ = dlerror();
    return;
  }
  bind(handle_, "CreateHardwareMonitor", create);
  bind(handle_, "UpdateHardwareMonitor", update);
  bind(handle_, "GetReport", get_report);
  bind(handle_, "DestroyHardwareMonitor", destroy);
  bind(handle_, "StartWmiEventListener", start_wmi);
  bind(handle_, "StopWmiEventListener", stop_wmi);
  bind(handle_, "SetWmiEventCallback", set_callback);
  bind(handle_, "StartKeyMonitor", start_keys);
  bind(handle_, "StopKeyMonitor", stop_keys);
  bind(handle_, "GetKeyStatus", get_key_status);
}

LoadedLibrary::~LoadedLibrary() {
  if (handle_ != nullptr) dlclose(handle_);
}

std::string LoadedLibrary::report(void* monitor) const {
  std::vector<char> buffer(131073, '\0');
  update(monitor);
  get_report(monitor, buffer.data(), 131072);
  buffer.back() = '\0';
  return buffer.data();
}

std::string LoadedLibrary::key_status(void* monitor) const {
  std::vector<char> buffer(513, '\0');
  get_key_status(monitor, buffer.data(), 512);
  return buffer.data();
}

}  // namespace mykestrix::test
