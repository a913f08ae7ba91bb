#pragma once
// The table behind the writer, the readers and the debug forms: for every request and reply kind
// its name, its "type" tag and its fields in writing order (not part of the public API).
#include <array>
#include <cstddef>
#include <string_view>
#include <tuple>
#include <utility>
#include <variant>

#include "privileged/protocol/messages.h"

namespace mykestrix::privileged::detail {

template <typename S, typename T>
struct Field {
  std::string_view name;
  T S::*member;
};

template <typename Kind>
struct Describe;

#define MK_PRIVILEGED_KIND(ns, Type, Tag, ...)                   \
  template <>                                                    \
  struct Describe<ns::Type> {                                    \
    using S = ns::Type;                                          \
    static constexpr std::string_view name = #Type;              \
    static constexpr std::string_view tag = Tag;                 \
    static constexpr auto fields = std::make_tuple(__VA_ARGS__); \
  };

MK_PRIVILEGED_KIND(request, Ping, "ping")
MK_PRIVILEGED_KIND(request, Shutdown, "shutdown")
MK_PRIVILEGED_KIND(request, GetSystemStats, "get_system_stats")
MK_PRIVILEGED_KIND(request, GetRawHardwareReport, "get_raw_hardware_report")
MK_PRIVILEGED_KIND(request, SubscribeWmiEvents, "subscribe_wmi_events")
MK_PRIVILEGED_KIND(request, StartWmiEventListener, "start_wmi_event_listener")
MK_PRIVILEGED_KIND(request, StopWmiEventListener, "stop_wmi_event_listener")
MK_PRIVILEGED_KIND(request, StartKeyMonitor, "start_key_monitor")
MK_PRIVILEGED_KIND(request, StopKeyMonitor, "stop_key_monitor")
MK_PRIVILEGED_KIND(request, GetKeyStatus, "get_key_status")
MK_PRIVILEGED_KIND(request, ApplyDns, "apply_dns", Field<S, std::string>{"provider_id", &S::provider_id},
                   Field<S, std::string>{"primary", &S::primary}, Field<S, std::string>{"secondary", &S::secondary})
MK_PRIVILEGED_KIND(request, FlushDns, "flush_dns")
MK_PRIVILEGED_KIND(request, InstallDriverPackage, "install_driver_package",
                   Field<S, std::string>{"package_path", &S::package_path},
                   Field<S, bool>{"allow_interactive", &S::allow_interactive})
MK_PRIVILEGED_KIND(request, InstallDrivers, "install_drivers",
                   Field<S, std::string>{"directory_path", &S::directory_path})
MK_PRIVILEGED_KIND(request, RestoreDriver, "restore_driver", Field<S, std::string>{"inf_path", &S::inf_path})
MK_PRIVILEGED_KIND(request, RestoreDriversFromFolder, "restore_drivers_from_folder",
                   Field<S, std::string>{"folder_path", &S::folder_path})
MK_PRIVILEGED_KIND(request, EnableSystemRestore, "enable_system_restore")
MK_PRIVILEGED_KIND(request, CreateRestorePoint, "create_restore_point",
                   Field<S, std::string>{"description", &S::description})
MK_PRIVILEGED_KIND(request, RestoreRestorePoint, "restore_restore_point",
                   Field<S, std::uint32_t>{"sequence_number", &S::sequence_number})
MK_PRIVILEGED_KIND(request, DeleteAllRestorePoint, "delete_all_restore_point")
MK_PRIVILEGED_KIND(request, RunSystemUtility, "run_system_utility", Field<S, std::string>{"command_id", &S::command_id})
MK_PRIVILEGED_KIND(request, ScheduleMemoryDiagnostic, "schedule_memory_diagnostic")
MK_PRIVILEGED_KIND(request, KillProcess, "kill_process", Field<S, std::uint32_t>{"pid", &S::pid})
MK_PRIVILEGED_KIND(request, ApplyGameBoostTweak, "apply_game_boost_tweak",
                   Field<S, std::string>{"tweak_id", &S::tweak_id})
MK_PRIVILEGED_KIND(request, RevertGameBoostTweak, "revert_game_boost_tweak",
                   Field<S, std::string>{"tweak_id", &S::tweak_id})
MK_PRIVILEGED_KIND(request, RevertAllGameBoostTweaks, "revert_all_game_boost_tweaks")

MK_PRIVILEGED_KIND(response, Ok, "ok")
MK_PRIVILEGED_KIND(response, Bool, "bool", Field<S, bool>{"value", &S::value})
MK_PRIVILEGED_KIND(response, Text, "text", Field<S, std::string>{"value", &S::value})
MK_PRIVILEGED_KIND(response, Json, "json", Field<S, json::Value>{"value", &S::value})
MK_PRIVILEGED_KIND(response, Error, "error", Field<S, std::string>{"code", &S::code},
                   Field<S, std::string>{"message", &S::message})

#undef MK_PRIVILEGED_KIND

template <typename Variant, std::size_t... I>
constexpr std::array<std::string_view, sizeof...(I)> tags_of(std::index_sequence<I...>) {
  return {Describe<std::variant_alternative_t<I, Variant>>::tag...};
}

template <typename Variant>
inline constexpr auto kTags = tags_of<Variant>(std::make_index_sequence<std::variant_size_v<Variant>>{});

}  // namespace mykestrix::privileged::detail
