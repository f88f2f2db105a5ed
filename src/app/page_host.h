#pragma once

namespace zix {

// The page view's own parts (web engine profile, page, channel), owned by the application
// object and filled when the page view is built.
struct PageHost {};

}  // namespace zix
