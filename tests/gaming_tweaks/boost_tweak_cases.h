#pragma once
// The game boost tweaks as both forms of the command tests meet them (on a test profile's hive
// and on the machine's registry): every tweak's id, the one script a tweak runs, and the answers
// of ids the helper refuses. fixtures/boosted_hive.json and reverted_hive.json hold what the
// registry holds after all of them are applied, and after each is reverted, from an empty one.
#include <string>
#include <utility>
#include <vector>

namespace mykestrix::test {

inline const std::vector<std::string> ALL_BOOST_TWEAKS = {"enable-hags",
                                                          "tcp-no-delay",
                                                          "disable-copilot",
                                                          "disable-game-dvr",
                                                          "disable-game-bar",
                                                          "gpu-priority-high",
                                                          "tcp-ack-frequency",
                                                          "keyboard-response",
                                                          "sfio-priority-high",
                                                          "disable-wifi-sense",
                                                          "cpu-priority-gaming",
                                                          "disable-fast-startup",
                                                          "system-responsiveness",
                                                          "tdr-delay-optimization",
                                                          "disable-visual-effects",
                                                          "disable-core-isolation",
                                                          "disable-prefetch-gaming",
                                                          "disable-lockscreen-tips",
                                                          "disable-background-apps",
                                                          "scheduling-category-high",
                                                          "fullscreen-optimizations",
                                                          "disable-paging-executive",
                                                          "win32-priority-separation",
                                                          "ultimate-performance-plan",
                                                          "large-system-cache-disable",
                                                          "disable-network-throttling",
                                                          "disable-mouse-acceleration"};

// The one tweak that runs a tool instead of writing the registry.
inline const std::string ULTIMATE_PLAN_TWEAK = "ultimate-performance-plan";

// What ultimate-performance-plan hands to PowerShell, and the balanced plan its revert sets.
inline const std::string ULTIMATE_SCRIPT =
    "powercfg -duplicatescheme e9a42b02-d5df-448d-aa00-03f14749eb61 2>$null; $plans = powercfg /list | "
    "Select-String 'Ultimate Performance'; if ($plans) { $guid = ($plans -split '\\s+')[3]; powercfg /setactive "
    "$guid }";
inline const std::string BALANCED_SCRIPT = "powercfg /setactive 381b4222-f694-41f0-9685-ff5bb260df2e";

// Ids the helper refuses, with its answer's text.
inline const std::vector<std::pair<std::string, std::string>> REFUSED_BOOST_TWEAKS = {
    {"ENABLE-HAGS", "PRIVILEGED_OPERATION_FAILED: Invalid input for tweak_id: Unknown game boost tweak: ENABLE-HAGS"},
    {"", "PRIVILEGED_OPERATION_FAILED: Invalid input for tweak_id: Unknown game boost tweak: "},
    {"enable-hags ", "PRIVILEGED_OPERATION_FAILED: Invalid input for tweak_id: Unknown game boost tweak: enable-hags "},
};

}  // namespace mykestrix::test
