// Typed addresses, the packaged demonstration origin and the trusted-origin rule: an
// accepted address opens a valid page its own origin trusts, and the dialog's text for it
// reads back as the same origin.
#include "fuzz_support.h"
#include "service/address_entry.h"
#include "service/source_address.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace zix;
    fuzz::FuzzInput input(data, size);
    const QString typed = input.qtext();
    const AddressEntry entry = enteredAddress(typed);
    if (entry.accepted()) {
        FUZZ_REQUIRE(entry.rejection.isEmpty());
        const QUrl& page = *entry.demoURL;
        FUZZ_REQUIRE(page.isValid());
        FUZZ_REQUIRE(page.scheme() == QLatin1String("https") ||
                     page.scheme() == QLatin1String("http"));
        FUZZ_REQUIRE(trusted(page, page));
        const int port = effectivePort(page);
        FUZZ_REQUIRE(port > 0 && port <= 65535);
        const AddressEntry again = enteredAddress(addressFieldText(page));
        FUZZ_REQUIRE(again.accepted());
        FUZZ_REQUIRE(trusted(*again.demoURL, page) && trusted(page, *again.demoURL));
    } else {
        FUZZ_REQUIRE(entry.rejection == invalidAddressText);
    }

    const QUrl start = initialSourceURL(input.qtext());
    FUZZ_REQUIRE(start.isValid());
    FUZZ_REQUIRE(start.scheme() == QLatin1String("https") ||
                 start.scheme() == QLatin1String("http"));
    FUZZ_REQUIRE(trusted(start, start));

    // Trust is the same origin: symmetric, and never across schemes.
    const QUrl first(input.qtext());
    const QUrl second(input.qtext());
    FUZZ_REQUIRE(trusted(first, second) == trusted(second, first));
    if (trusted(first, second)) {
        FUZZ_REQUIRE(first.scheme() == second.scheme());
        FUZZ_REQUIRE(first.host() == second.host());
    }
    return 0;
}
