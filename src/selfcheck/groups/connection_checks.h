#pragma once

#include "selfcheck/groups/check_runner.h"

#include <vector>

namespace zix {

// The service address policy: hosted start page, local development origins, credentials,
// same-origin trust.
std::vector<NamedCheck> connectionChecks();

// The connection group; true when every check held.
[[nodiscard]] bool runRavererionTests(const CheckReporter& reporter);

}  // namespace zix
