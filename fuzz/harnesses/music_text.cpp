// musicText is a normal form: applying it again changes nothing, and words are joined by
// single spaces with none at either end. elidedMusicText is one too, and a musicText.
#include "core/music_text.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace zix;
    const QString text =
            QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const QString normal = musicText(text);
    FUZZ_REQUIRE(musicText(normal) == normal);
    FUZZ_REQUIRE(!normal.startsWith(QLatin1Char(' ')) && !normal.endsWith(QLatin1Char(' ')));
    FUZZ_REQUIRE(!normal.contains(QLatin1String("  ")));
    FUZZ_REQUIRE(normal.toCaseFolded() == normal || musicText(normal.toCaseFolded()) == normal);
    const QString elided = elidedMusicText(text);
    FUZZ_REQUIRE(elidedMusicText(elided) == elided && musicText(elided) == elided);
    FUZZ_REQUIRE(!holdsApostrophe(elided));
    return 0;
}
