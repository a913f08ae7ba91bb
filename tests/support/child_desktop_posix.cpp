#include "tests/support/child_desktop.h"

namespace mykestrix::test {

void have_desktop_without_our_handles() {}

}  // namespace mykestrix::test
