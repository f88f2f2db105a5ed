// The page's navigation decision and the name a download is saved under: a navigation is
// allowed exactly on the trusted origin, a refusal of the main frame or a new window is
// reported (a redirect as such) and a sub-frame's is silent; a saved name is one visible file
// name of at most 255 bytes, without path, bidirectional controls or leading dot, and naming
// it again changes nothing.
#include "app/page/page_policies.h"
#include "app/page/page_catalog.h"
#include "core/display_text.h"
#include "fuzz_support.h"
#include "service/source_address.h"

namespace {

using namespace zix;

void checkNavigation(const QUrl& target, NavigationFrame frame, bool redirect, const QUrl& source) {
    const NavigationDecision decision = navigationDecision(target, frame, redirect, source);
    const bool trustedTarget = target.isValid() && !target.isEmpty() && trusted(target, source);
    FUZZ_REQUIRE(decision.allow == trustedTarget);
    if (decision.allow || frame == NavigationFrame::sub) {
        FUZZ_REQUIRE(!decision.failure);
        return;
    }
    FUZZ_REQUIRE(decision.failure);
    FUZZ_REQUIRE(*decision.failure == (redirect && frame == NavigationFrame::main
                                               ? PageTexts::responseRefused
                                               : PageTexts::navigationRefused));
}

void checkFileName(const QString& suggested) {
    const QString name = downloadFileName(suggested);
    FUZZ_REQUIRE(!name.isEmpty());
    FUZZ_REQUIRE(!name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')));
    FUZZ_REQUIRE(!name.startsWith(QLatin1Char('.')));
    FUZZ_REQUIRE(name.trimmed() == name);
    FUZZ_REQUIRE(name != QLatin1String("..") && name != QLatin1String("."));
    FUZZ_REQUIRE(withoutBidiControls(name) == name);
    FUZZ_REQUIRE(utf8Length(name) <= 255);
    FUZZ_REQUIRE(name.toUtf8().size() <= 255);
    FUZZ_REQUIRE(downloadFileName(name) == name);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::FuzzInput input(data, size);
    const QUrl source(input.qtext());
    const QUrl target(input.qtext());
    const bool redirect = input.flag();
    for (const NavigationFrame frame :
         {NavigationFrame::main, NavigationFrame::sub, NavigationFrame::newWindow}) {
        checkNavigation(target, frame, redirect, source);
        // The page's own address is always allowed where it is valid.
        if (source.isValid() && !source.isEmpty() && trusted(source, source)) {
            FUZZ_REQUIRE(navigationDecision(source, frame, redirect, source).allow);
        }
    }
    FUZZ_REQUIRE(!hostText(source).isEmpty());
    checkFileName(target.fileName());
    checkFileName(input.qtext());
    return 0;
}
