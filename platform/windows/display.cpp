// Displays from the monitors the system enumerates: each monitor's device names its mode
// (EnumDisplaySettingsW), its physical size (the device context's HORZSIZE/VERTSIZE) and,
// through shcore, its effective DPI. The query runs per-monitor DPI aware for its duration,
// so that positions and sizes are physical pixels whatever the calling thread's awareness.
#include "platform/windows/win32.h"

#include <shellscalingapi.h>

#include "platform/display.h"
#include "platform/windows/wide.h"

namespace mykestrix::platform {
namespace {

// The DPI of 100 %.
constexpr float BASE_DPI = 96.0F;

// Makes the thread per-monitor DPI aware until destroyed, where the system offers it
// (Windows 10 1607 and later); older systems keep the process's awareness.
class PerMonitorAwareness {
 public:
  PerMonitorAwareness() {
    HMODULE user32 = ::GetModuleHandleW(L"user32.dll");
    if (user32 == nullptr) return;
    set_ = reinterpret_cast<SetContext>(reinterpret_cast<void*>(::GetProcAddress(user32, "SetThreadDpiAwarenessContext")));
    if (set_ != nullptr) previous_ = set_(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
  }
  PerMonitorAwareness(const PerMonitorAwareness&) = delete;
  PerMonitorAwareness& operator=(const PerMonitorAwareness&) = delete;
  ~PerMonitorAwareness() {
    if (set_ != nullptr && previous_ != nullptr) set_(previous_);
  }

 private:
  using SetContext = DPI_AWARENESS_CONTEXT(WINAPI*)(DPI_AWARENESS_CONTEXT);
  SetContext set_ = nullptr;
  DPI_AWARENESS_CONTEXT previous_ = nullptr;
};

float scale_of(HMONITOR monitor) {
  UINT dpi_x = 0;
  UINT dpi_y = 0;
  if (FAILED(::GetDpiForMonitor(monitor, MDT_EFFECTIVE_DPI, &dpi_x, &dpi_y)) || dpi_x == 0) return 1.0F;
  return static_cast<float>(dpi_x) / BASE_DPI;
}

// The display's physical size in millimetres, as its driver reports it (0 when unknown).
void physical_size(const wchar_t* device, DisplayInfo& out) {
  HDC dc = ::CreateDCW(L"DISPLAY", device, nullptr, nullptr);
  if (dc == nullptr) return;
  out.width_mm = ::GetDeviceCaps(dc, HORZSIZE);
  out.height_mm = ::GetDeviceCaps(dc, VERTSIZE);
  ::DeleteDC(dc);
}

DisplayInfo display_of(HMONITOR monitor, const MONITORINFOEXW& info) {
  DisplayInfo d;
  d.name = windows::from_wide(info.szDevice);
  d.is_primary = (info.dwFlags & MONITORINFOF_PRIMARY) != 0;
  d.x = info.rcMonitor.left;
  d.y = info.rcMonitor.top;
  d.width = static_cast<std::uint32_t>(info.rcMonitor.right - info.rcMonitor.left);
  d.height = static_cast<std::uint32_t>(info.rcMonitor.bottom - info.rcMonitor.top);
  DEVMODEW mode{};
  mode.dmSize = sizeof(mode);
  if (::EnumDisplaySettingsW(info.szDevice, ENUM_CURRENT_SETTINGS, &mode)) {
    // The mode is the display's own pixels, whatever scale the desktop applies.
    if ((mode.dmFields & DM_PELSWIDTH) != 0 && mode.dmPelsWidth != 0) d.width = mode.dmPelsWidth;
    if ((mode.dmFields & DM_PELSHEIGHT) != 0 && mode.dmPelsHeight != 0) d.height = mode.dmPelsHeight;
    if ((mode.dmFields & DM_POSITION) != 0) {
      d.x = mode.dmPosition.x;
      d.y = mode.dmPosition.y;
    }
    // 0 and 1 stand for the hardware's default rate, which the system does not name.
    if ((mode.dmFields & DM_DISPLAYFREQUENCY) != 0 && mode.dmDisplayFrequency > 1)
      d.frequency = static_cast<float>(mode.dmDisplayFrequency);
  }
  physical_size(info.szDevice, d);
  d.scale_factor = scale_of(monitor);
  return d;
}

struct Walk {
  std::vector<DisplayInfo> displays;
  bool failed = false;
};

BOOL CALLBACK visit(HMONITOR monitor, HDC, LPRECT, LPARAM data) {
  auto& walk = *reinterpret_cast<Walk*>(data);
  MONITORINFOEXW info{};
  info.cbSize = sizeof(info);
  if (!::GetMonitorInfoW(monitor, &info)) {
    walk.failed = true;
    return FALSE;
  }
  walk.displays.push_back(display_of(monitor, info));
  return TRUE;
}

}  // namespace

std::expected<std::vector<DisplayInfo>, std::string> query_displays() {
  PerMonitorAwareness aware;
  Walk walk;
  if (!::EnumDisplayMonitors(nullptr, nullptr, visit, reinterpret_cast<LPARAM>(&walk)) || walk.failed)
    return std::unexpected(std::string("The system could not list the displays"));
  return std::move(walk.displays);
}

}  // namespace mykestrix::platform
