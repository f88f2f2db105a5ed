// A stored calibration's JSON: a decoded calibration encodes and decodes to itself, and a
// valid one gives one finite region per deck inside the image.
#include "fuzz_support.h"
#include "profiles/dj_calibration.h"

#include <cmath>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace zix;
    const auto calibration = DJCalibration::fromJson(fuzz::bytes(data, size));
    if (!calibration) {
        return 0;
    }
    const auto encoded = calibration->toJson();
    if (encoded) {
        const auto again = DJCalibration::fromJson(*encoded);
        FUZZ_REQUIRE(again.has_value());
        FUZZ_REQUIRE(*again == *calibration);
    }
    for (int decks = 1; decks <= 4; ++decks) {
        if (!calibration->valid(decks)) {
            continue;
        }
        FUZZ_REQUIRE(encoded.has_value());
        FUZZ_REQUIRE(std::isfinite(calibration->aspect) && calibration->aspect > 0);
        const std::vector<Rect> regions = calibration->regions();
        FUZZ_REQUIRE(regions.size() == static_cast<std::size_t>(decks));
        for (const Rect& r : regions) {
            FUZZ_REQUIRE(std::isfinite(r.x) && std::isfinite(r.y));
            FUZZ_REQUIRE(r.width > 0 && r.height > 0);
            FUZZ_REQUIRE(r.x >= -0.001 && r.y >= -0.001);
            FUZZ_REQUIRE(r.x + r.width <= 1.002 && r.y + r.height <= 1.002);
        }
    }
    return 0;
}
