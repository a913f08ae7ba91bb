// Displays on this machine: the machine profile's <profile>/displays.json (format in
// display.md); without that file, the X server's outputs through XRandR, loaded at run time
// so that the programs need no X libraries where no X server is used.
#include "platform/display.h"

#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>
#include <dlfcn.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <limits>

#include <nlohmann/json.hpp>

#include "platform/machine.h"

namespace mykestrix::platform {
namespace {

struct BadFile {
  std::string why;
};

template <class T>
T integer_of(const nlohmann::json& entry, const char* key) {
  if (!entry.contains(key)) throw BadFile{std::string("missing ") + key};
  const auto& j = entry.at(key);
  if (!j.is_number_integer()) throw BadFile{std::string(key) + " is not an integer"};
  const auto v = j.get<std::int64_t>();
  if (v < static_cast<std::int64_t>(std::numeric_limits<T>::min()) ||
      v > static_cast<std::int64_t>(std::numeric_limits<T>::max()))
    throw BadFile{std::string(key) + " is out of range"};
  return static_cast<T>(v);
}

DisplayInfo display_of(const nlohmann::json& j) {
  if (!j.is_object()) throw BadFile{"a display is not an object"};
  DisplayInfo d;
  if (!j.contains("name") || !j.at("name").is_string()) throw BadFile{"name is not a text"};
  d.name = j.at("name").get<std::string>();
  d.width = integer_of<std::uint32_t>(j, "width");
  d.height = integer_of<std::uint32_t>(j, "height");
  if (j.contains("x")) d.x = integer_of<std::int32_t>(j, "x");
  if (j.contains("y")) d.y = integer_of<std::int32_t>(j, "y");
  d.width_mm = integer_of<std::int32_t>(j, "width_mm");
  d.height_mm = integer_of<std::int32_t>(j, "height_mm");
  if (!j.contains("frequency") || !j.at("frequency").is_number()) throw BadFile{"frequency is not a number"};
  d.frequency = j.at("frequency").get<float>();
  d.is_primary = j.value("is_primary", false);
  if (j.contains("scale")) {
    if (!j.at("scale").is_number() || j.at("scale").get<double>() <= 0) throw BadFile{"scale is not a positive number"};
    d.scale_factor = static_cast<float>(j.at("scale").get<double>() / 100.0);
  }
  return d;
}

std::expected<std::vector<DisplayInfo>, std::string> profile_displays(std::ifstream& in) {
  const auto j = nlohmann::json::parse(in, nullptr, false);
  if (j.is_discarded() || !j.is_object()) return std::unexpected(std::string("displays.json is not a JSON object"));
  if (j.contains("error"))
    return std::unexpected(j.at("error").is_string() ? j.at("error").get<std::string>() : j.at("error").dump());
  std::vector<DisplayInfo> out;
  try {
    if (j.contains("displays")) {
      if (!j.at("displays").is_array()) throw BadFile{"displays is not an array"};
      for (const auto& entry : j.at("displays")) out.push_back(display_of(entry));
    }
  } catch (const BadFile& bad) {
    return std::unexpected("displays.json: " + bad.why);
  }
  return out;
}

// The XRandR calls used, looked up once per query.
struct Xrandr {
  void* x11 = nullptr;
  void* randr = nullptr;
  decltype(&XOpenDisplay) open_display = nullptr;
  decltype(&XCloseDisplay) close_display = nullptr;
  decltype(&XRRGetScreenResourcesCurrent) get_resources = nullptr;
  decltype(&XRRFreeScreenResources) free_resources = nullptr;
  decltype(&XRRGetOutputInfo) get_output = nullptr;
  decltype(&XRRFreeOutputInfo) free_output = nullptr;
  decltype(&XRRGetCrtcInfo) get_crtc = nullptr;
  decltype(&XRRFreeCrtcInfo) free_crtc = nullptr;
  decltype(&XRRGetOutputPrimary) get_primary = nullptr;

  ~Xrandr() {
    if (randr) dlclose(randr);
    if (x11) dlclose(x11);
  }
  template <class F>
  bool bind(void* lib, F& fn, const char* name) {
    fn = reinterpret_cast<F>(dlsym(lib, name));
    return fn != nullptr;
  }
  bool load() {
    x11 = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
    randr = dlopen("libXrandr.so.2", RTLD_NOW | RTLD_LOCAL);
    if (!x11 || !randr) return false;
    return bind(x11, open_display, "XOpenDisplay") && bind(x11, close_display, "XCloseDisplay") &&
           bind(randr, get_resources, "XRRGetScreenResourcesCurrent") &&
           bind(randr, free_resources, "XRRFreeScreenResources") && bind(randr, get_output, "XRRGetOutputInfo") &&
           bind(randr, free_output, "XRRFreeOutputInfo") && bind(randr, get_crtc, "XRRGetCrtcInfo") &&
           bind(randr, free_crtc, "XRRFreeCrtcInfo") && bind(randr, get_primary, "XRRGetOutputPrimary");
  }
};

float refresh_rate(const XRRScreenResources& resources, RRMode mode) {
  for (int i = 0; i < resources.nmode; ++i) {
    const XRRModeInfo& m = resources.modes[i];
    if (m.id != mode || m.hTotal == 0 || m.vTotal == 0) continue;
    return static_cast<float>(static_cast<double>(m.dotClock) / (static_cast<double>(m.hTotal) * m.vTotal));
  }
  return 0.0F;
}

std::int32_t clamp_mm(unsigned long mm) {
  return static_cast<std::int32_t>(std::min<unsigned long>(mm, std::numeric_limits<std::int32_t>::max()));
}

// No X server to ask means no monitor attached.
std::expected<std::vector<DisplayInfo>, std::string> x_displays() {
  std::vector<DisplayInfo> out;
  Xrandr x;
  if (!x.load()) return out;
  Display* display = x.open_display(nullptr);
  if (!display) return out;
  const Window root = DefaultRootWindow(display);
  XRRScreenResources* resources = x.get_resources(display, root);
  if (!resources) {
    x.close_display(display);
    return std::unexpected(std::string("the X server answers no screen resources"));
  }
  const RROutput primary = x.get_primary(display, root);
  for (int i = 0; i < resources->noutput; ++i) {
    XRROutputInfo* output = x.get_output(display, resources, resources->outputs[i]);
    if (!output) continue;
    if (output->connection == RR_Connected && output->crtc != 0) {
      if (XRRCrtcInfo* crtc = x.get_crtc(display, resources, output->crtc)) {
        DisplayInfo d;
        d.name.assign(output->name, static_cast<std::size_t>(output->nameLen));
        d.width = crtc->width;
        d.height = crtc->height;
        d.x = crtc->x;
        d.y = crtc->y;
        d.width_mm = clamp_mm(output->mm_width);
        d.height_mm = clamp_mm(output->mm_height);
        d.frequency = refresh_rate(*resources, crtc->mode);
        d.is_primary = resources->outputs[i] == primary;
        out.push_back(std::move(d));
        x.free_crtc(crtc);
      }
    }
    x.free_output(output);
  }
  x.free_resources(resources);
  x.close_display(display);
  // Without a primary output set, the first one counts as primary, as on Windows.
  if (!out.empty() && std::none_of(out.begin(), out.end(), [](const DisplayInfo& d) { return d.is_primary; }))
    out.front().is_primary = true;
  return out;
}

}  // namespace

std::expected<std::vector<DisplayInfo>, std::string> query_displays() {
  std::ifstream in(machine_root() / "displays.json");
  if (in) return profile_displays(in);
  return x_displays();
}

}  // namespace mykestrix::platform
