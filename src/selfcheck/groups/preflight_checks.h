#pragma once

#include "selfcheck/groups/check_runner.h"

#include <vector>

namespace zix {

// The calibration preflight and the audible signal's scope, freshness and file rules.
std::vector<NamedCheck> preflightChecks();

// The preflight group; true when every check held.
[[nodiscard]] bool runPreflightTests(const CheckReporter& reporter);

}  // namespace zix
