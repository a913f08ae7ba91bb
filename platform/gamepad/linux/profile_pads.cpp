#include "platform/gamepad/profile_pads.h"

#include <algorithm>
#include <cstdint>
#include <cmath>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/gamepad.h"
#include "platform/machine.h"

namespace mykestrix::platform::gamepad {

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

constexpr std::pair<const char*, Button> BUTTON_NAMES[] = {
    {"south", Button::South},
    {"east", Button::East},
    {"west", Button::West},
    {"north", Button::North},
    {"left_shoulder", Button::LeftShoulder},
    {"right_shoulder", Button::RightShoulder},
    {"select", Button::Select},
    {"start", Button::Start},
    {"left_stick", Button::LeftStick},
    {"right_stick", Button::RightStick},
    {"dpad_up", Button::DpadUp},
    {"dpad_down", Button::DpadDown},
    {"dpad_left", Button::DpadLeft},
    {"dpad_right", Button::DpadRight},
    {"mode", Button::Mode},
};

constexpr std::pair<const char*, Axis> AXIS_NAMES[] = {
    {"left_x", Axis::LeftStickX},   {"left_y", Axis::LeftStickY},  {"right_x", Axis::RightStickX},
    {"right_y", Axis::RightStickY}, {"left_trigger", Axis::LeftZ}, {"right_trigger", Axis::RightZ},
};

template <typename Kind, std::size_t N>
std::optional<Kind> find_name(const std::pair<const char*, Kind> (&names)[N], const std::string& name) {
  for (const auto& [text, kind] : names) {
    if (name == text) return kind;
  }
  return std::nullopt;
}

std::optional<std::string> read_text(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

class FolderPads final : public ProfilePads {
 public:
  explicit FolderPads(fs::path folder) : folder_(std::move(folder)) {}

  // Pads that cannot be attached are noted in the error log and left out; their places
  // stay, so the numbers in input files keep naming the pads of `pads.json`.
  void attach_listed() {
    const fs::path list = folder_ / "pads.json";
    std::error_code ec;
    if (!fs::exists(list, ec)) return;
    auto text = read_text(list);
    json pads = text ? json::parse(*text, nullptr, false) : json();
    if (!pads.is_array()) {
      note("pads.json", "not a JSON array of pads");
      return;
    }
    for (const auto& entry : pads) {
      const std::string name = entry.is_object() && entry.value("name", json()).is_string()
                                   ? entry["name"].get<std::string>()
                                   : std::string("MyKestrix Virtual Pad");
      auto pad = VirtualPad::attach(name);
      if (!pad) note("pads.json", "pad \"" + name + "\" not attached: " + pad.error());
      pads_.push_back(pad ? std::optional<VirtualPad>(std::move(*pad)) : std::nullopt);
    }
  }

  bool apply_dropped(const std::function<void()>& pump) override {
    std::vector<fs::path> files;
    std::error_code ec;
    for (fs::directory_iterator it(folder_ / "input", ec), end; !ec && it != end; it.increment(ec)) {
      const std::string name = it->path().filename().string();
      if (!name.starts_with('.') && it->is_regular_file(ec)) files.push_back(it->path());
    }
    std::sort(files.begin(), files.end());
    bool applied = false;
    for (const auto& file : files) {
      const std::string name = file.filename().string();
      if (stuck_.contains(name)) continue;
      auto text = read_text(file);
      // A file that cannot be taken away would be played again at every look.
      const bool removed = fs::remove(file, ec);
      if (ec) {
        stuck_.insert(name);
        note(name, "cannot be removed, so it is not played: " + ec.message());
        continue;
      }
      if (!removed || !text) continue;  // taken away before it could be read
      applied = true;
      json changes = json::parse(*text, nullptr, false);
      if (changes.is_object()) changes = json::array({changes});
      if (!changes.is_array()) {
        note(name, "not a JSON object or array of changes");
        continue;
      }
      for (std::size_t i = 0; i < changes.size(); ++i) {
        if (auto why = apply(changes[i])) note(name + " #" + std::to_string(i), *why);
        pump();
      }
    }
    return applied;
  }

 private:
  // Nothing on success, else why the change was refused.
  std::optional<std::string> apply(const json& change) {
    if (!change.is_object()) return "a change must be an object";
    const json index = change.value("pad", json(0));
    if (!index.is_number_integer() || index.get<std::int64_t>() < 0 ||
        static_cast<std::uint64_t>(index.get<std::int64_t>()) >= pads_.size()) {
      return "no pad " + index.dump();
    }
    auto& pad = pads_[static_cast<std::size_t>(index.get<std::int64_t>())];
    if (!pad) return "pad " + index.dump() + " is not attached";
    if (change.contains("unplug")) {
      if (change["unplug"] != true) return "\"unplug\" must be true";
      pad.reset();
      return std::nullopt;
    }
    if (change.contains("button")) {
      const json& name = change["button"];
      auto button = name.is_string() ? find_name(BUTTON_NAMES, name.get<std::string>()) : std::nullopt;
      if (!button) return "unknown button " + name.dump();
      const json& pressed = change.value("pressed", json());
      if (!pressed.is_boolean()) return "\"pressed\" must be true or false";
      if (!pad->set_button(*button, pressed.get<bool>())) return "the pad refused the button";
      return std::nullopt;
    }
    if (change.contains("axis")) {
      const json& name = change["axis"];
      auto axis = name.is_string() ? find_name(AXIS_NAMES, name.get<std::string>()) : std::nullopt;
      if (!axis) return "unknown axis " + name.dump();
      const json& value = change.value("value", json());
      if (!value.is_number() || !(std::fabs(value.get<double>()) <= 1.0))
        return "\"value\" must be a number from -1 to 1";
      if (!pad->set_axis(*axis, value.get<float>())) return "the pad refused the axis";
      return std::nullopt;
    }
    return "a change names a button, an axis or unplug";
  }

  void note(const std::string& what, const std::string& why) {
    std::ofstream log(folder_ / "errors.log", std::ios::app);
    log << what << ": " << why << '\n';
  }

  fs::path folder_;
  std::vector<std::optional<VirtualPad>> pads_;
  std::set<std::string> stuck_;
};

}  // namespace

std::unique_ptr<ProfilePads> open_profile_pads() {
  fs::path folder = machine_root() / "gamepad";
  std::error_code ec;
  if (!fs::is_directory(folder, ec)) return nullptr;
  auto pads = std::make_unique<FolderPads>(std::move(folder));
  pads->attach_listed();
  return pads;
}

}  // namespace mykestrix::platform::gamepad
