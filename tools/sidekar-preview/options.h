/*
 * Options holds the command-line settings, with the defaults that apply when a flag is absent;
 * parseOptions fills it in.
 */
#pragma once

#include "checked.h"

#include <optional>
#include <string>
#include <vector>

namespace zix::preview {

struct Options {
    int port = 8787;  // 0 lets the system choose
    std::optional<std::string> catalogFile;
    std::optional<std::string> dataDir;
    bool quiet = false;
    bool help = false;
};

Checked<Options> parseOptions(const std::vector<std::string>& args);

extern const char* const usageText;

}  // namespace zix::preview
