// Status reports posted to the preview service: an accepted report keeps only known keys,
// is accepted again as it was kept, and the track now playing is the report's own.
#include "fuzz_support.h"
#include "report_rules.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace zix::preview;
    using nlohmann::json;
    const json body = json::parse(data, data + size, nullptr, false);
    const std::string eventId = "evt-000000000001";
    const auto report = checkedReport(body, eventId);
    if (!report) {
        FUZZ_REQUIRE(!report.error.empty());
        return 0;
    }
    const json& detail = *report.value;
    FUZZ_REQUIRE(detail.size() <= 13);
    const auto again = checkedReport(detail, eventId);
    FUZZ_REQUIRE(again.value.has_value() && *again.value == detail);

    std::deque<PerformanceReport> reports{{1, detail}};
    const std::vector<Track> catalog{{"t1", "Titre", "Artiste"}};
    const auto now = nowPlaying(reports, catalog);
    if (now) {
        FUZZ_REQUIRE(detail["status"] == "playing");
        FUZZ_REQUIRE(detail["trackId"] == now->trackId);
        FUZZ_REQUIRE(detail["observedAt"] == now->observedAt);
        const json shown = toJson(*now);
        FUZZ_REQUIRE(shown["trackId"] == now->trackId);
    }
    FUZZ_REQUIRE(toJson(reports.front()).contains("receivedAt"));
    return 0;
}
