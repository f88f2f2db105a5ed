// The preview service's text rules: accepted text is valid UTF-8 of bounded length,
// escaped text holds no markup character, and trimming and folding are normal forms.
#include "fuzz_support.h"
#include "text_rules.h"

#include <algorithm>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace zix::preview;
    if (size == 0) {
        return 0;
    }
    const std::size_t limit = data[0] % 64;
    const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
    const bool utf8 = validUtf8(text);
    for (const bool allowEmpty : {false, true}) {
        for (const bool allowLineBreaks : {false, true}) {
            if (acceptableText(text, limit, allowEmpty, allowLineBreaks)) {
                FUZZ_REQUIRE(utf8);
                FUZZ_REQUIRE(perceivedLength(trimmed(text)) <= limit);
                FUZZ_REQUIRE(allowLineBreaks || text.find('\n') == std::string_view::npos);
                FUZZ_REQUIRE(allowEmpty || !trimmed(text).empty());
            }
        }
    }
    if (utf8) {
        FUZZ_REQUIRE(perceivedLength(text) <= text.size());
    }
    const std::string escaped = htmlEscaped(text);
    FUZZ_REQUIRE(std::none_of(escaped.begin(), escaped.end(),
                              [](char c) { return c == '<' || c == '>' || c == '"'; }));
    FUZZ_REQUIRE(trimmed(trimmed(text)) == trimmed(text));
    FUZZ_REQUIRE(foldedKey(foldedKey(text)) == foldedKey(text));
    return 0;
}
