#pragma once

#include "selfcheck/groups/check_runner.h"

#include <vector>

namespace zix {

// The recognition core's checks without capture, network or a DJ playing: catalog matching,
// clock reading and the playback engine, thirty of them in their fixed order.
std::vector<NamedCheck> detectionChecks();

// The detection group; true when every check held.
[[nodiscard]] bool runDetectionTests(const CheckReporter& reporter);

}  // namespace zix
