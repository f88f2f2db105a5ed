#pragma once

#include <string>

namespace zix {

// The project's version, e.g. "0.1".
std::string projectVersion();

// The commit the program was built from, followed by "+" when the checkout had changes;
// empty when it was not built from a git checkout.
std::string sourceRevision();

// The one line --version prints: "zix-sidekare 0.1", with " (commit 4cdb728a1b2c)" when
// built from a checkout.
std::string versionLine();

}  // namespace zix
