#pragma once
// What the harness makes ready of the machine it runs on before the core starts.
#include <expected>
#include <string>

namespace mykestrix::harness {

// Linux: the machine profile of MYKESTRIX_MACHINE (or the default one), created if needed;
// the error says why it is not usable. Windows has no profile: the machine is the real one
// and there is nothing to prepare.
std::expected<void, std::string> prepare_machine_of_run();

}  // namespace mykestrix::harness
