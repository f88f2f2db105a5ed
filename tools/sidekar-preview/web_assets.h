#pragma once

#include <string_view>

namespace zix::preview::assets {

// The files of web/, built into the program (web_assets.cpp is generated).
extern const std::string_view liveSidekarHtml;
extern const std::string_view liveSidekarJs;
extern const std::string_view sidekarCss;
extern const std::string_view guideHtml;

}  // namespace zix::preview::assets
