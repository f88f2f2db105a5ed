/*
 * Builds the version line from the two macros of the generated source_revision.h. The commit is
 * appended only when that revision is not empty.
 */
#include "version/program_version.h"

#include "source_revision.h"

namespace zix {

std::string projectVersion() {
    return ZIX_PROJECT_VERSION;
}

std::string sourceRevision() {
    return ZIX_SOURCE_REVISION;
}

std::string versionLine() {
    std::string line = "zix-sidekare " + projectVersion();
    const std::string revision = sourceRevision();
    if (!revision.empty()) {
        line += " (commit " + revision + ")";
    }
    return line;
}

}  // namespace zix
