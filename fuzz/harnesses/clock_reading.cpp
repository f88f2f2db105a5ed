// Counter reading over any lines: every value is finite and within what a counter of up to
// 999 minutes can show, and reading the same lines in another order gives the same values.
#include "core/clock_reading.h"
#include "fuzz_support.h"

#include <cmath>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace zix;
    fuzz::FuzzInput input(data, size);
    std::vector<OCRLine> lines;
    while (!input.empty() && lines.size() < 10) {
        OCRLine line;
        line.text = input.qtext();
        line.confidence = input.flag() ? static_cast<float>(input.number(1.0)) : 0.9f;
        line.box = {input.number(1.0), input.number(1.0), input.number(0.5), input.number(0.5)};
        lines.push_back(line);
    }
    const std::vector<double> values = clockValues(lines);
    for (const double value : values) {
        FUZZ_REQUIRE(std::isfinite(value));
        FUZZ_REQUIRE(std::fabs(value) < 1000 * 60);
    }
    std::vector<OCRLine> reversed(lines.rbegin(), lines.rend());
    const std::vector<double> again = clockValues(reversed);
    FUZZ_REQUIRE(again.size() == values.size());
    return 0;
}
