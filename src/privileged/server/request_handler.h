#pragma once
// handle_request: one request that passed the server's checks, carried out, and exactly one
// reply. Every failure becomes an Error reply; nothing here throws or fails by itself.
//
// Hardware-monitor kinds run their native calls on the blocking pool under these limits:
//   get_system_stats, get_raw_hardware_report 10 s; start_wmi_event_listener, start_key_monitor
//   3 s; stop_wmi_event_listener, stop_key_monitor 1 s; get_key_status 750 ms.
// Restore points, system utilities, the memory diagnostic, process termination, DNS changes,
// driver installation and game-boost tweaks run inline to their end, without a limit. Every
// kind has its handler (std::visit would not compile otherwise); a WMI subscription sent as a
// plain request, not as a stream, is answered PRIVILEGED_OPERATION_UNSUPPORTED.
#include "hardware/monitor/monitor_holder.h"
#include "privileged/protocol/messages.h"

namespace mykestrix::privileged {

PrivilegedResponse handle_request(PrivilegedRequest request, hardware::monitor::MonitorHolder& monitor);

}  // namespace mykestrix::privileged
