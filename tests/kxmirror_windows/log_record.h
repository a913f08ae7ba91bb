#pragma once
// The lines the client's code logged in this test program, in order.

#include <string>
#include <vector>

namespace kxmirror::testing {

std::vector<std::string> logged_lines();
void clear_logged_lines();

}  // namespace kxmirror::testing
