#pragma once

#include "selfcheck/groups/check_runner.h"

#include <vector>

namespace zix {

// Software profiles, window identity, calibration keys and validity, follow menus.
std::vector<NamedCheck> softwareChecks();

// The software group; true when every check held.
[[nodiscard]] bool runSoftwareTests(const CheckReporter& reporter);

}  // namespace zix
