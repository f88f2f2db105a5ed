// The preview service's saved event files: only version 1 is read, and an event read back
// from its own saved form is the same event.
#include "event_files.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace zix::preview;
    using nlohmann::json;
    const json saved = json::parse(data, data + size, nullptr, false);
    const auto event = eventFromSaved(saved);
    if (!event) {
        FUZZ_REQUIRE(!event.error.empty());
        return 0;
    }
    const json& version = saved.at("version");
    FUZZ_REQUIRE(version.is_number_integer() && version == 1);
    FUZZ_REQUIRE(validEventId(event.value->id));
    const json form = savedForm(*event.value);
    const auto again = eventFromSaved(form);
    FUZZ_REQUIRE(again.value.has_value());
    FUZZ_REQUIRE(savedForm(*again.value) == form);
    // What is written is text the reader accepts once more.
    const auto reread = eventFromSaved(
            json::parse(form.dump(1, ' ', false, json::error_handler_t::replace), nullptr, false));
    FUZZ_REQUIRE(reread.value.has_value());
    return 0;
}
