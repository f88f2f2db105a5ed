// The preview service's catalog files (JSON list, CSV, TSV): an accepted catalog passes
// the event catalog rules and survives its JSON form unchanged.
#include "catalog_file.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace zix::preview;
    static const char* const names[] = {"catalog.json", "catalog.csv", "catalog.tsv",
                                        "catalog.txt"};
    if (size == 0) {
        return 0;
    }
    const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
    const auto tracks = parseCatalogText(text, names[data[0] % 4]);
    if (!tracks) {
        FUZZ_REQUIRE(!tracks.error.empty());
        return 0;
    }
    FUZZ_REQUIRE(catalogProblem(*tracks.value).empty());
    const auto again = tracksFromJson(toJson(*tracks.value));
    FUZZ_REQUIRE(again.value.has_value());
    FUZZ_REQUIRE(toJson(*again.value) == toJson(*tracks.value));
    FUZZ_REQUIRE(catalogKeyFor("k", *again.value) == catalogKeyFor("k", *tracks.value));
    return 0;
}
