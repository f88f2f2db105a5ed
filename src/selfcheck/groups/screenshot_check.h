#pragma once

#include "capture/reading/text_recognizer.h"
#include "selfcheck/groups/check_runner.h"

#include <QString>

namespace zix {

// Reads the first deck's title band of a deck screenshot and checks that it shows the
// reference track and both of its counters. One PASS or FAIL line; true on success.
[[nodiscard]] bool runScreenshotCheck(const QString& path, const CheckReporter& reporter,
                                      TextRecognizer& recognizer);

}  // namespace zix
