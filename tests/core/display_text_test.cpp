// Outside text loses its bidirectional controls and nothing else.
#include "core/display_text.h"

#include <gtest/gtest.h>

namespace zix {
namespace {

TEST(DisplayText, EveryBidirectionalControlGoesAndEveryOtherCharacterStays) {
    const struct {
        char16_t code;
        const char* name;
    } controls[] = {
            {0x202A, "left-to-right embedding"},    {0x202B, "right-to-left embedding"},
            {0x202C, "pop directional formatting"}, {0x202D, "left-to-right override"},
            {0x202E, "right-to-left override"},     {0x2066, "left-to-right isolate"},
            {0x2067, "right-to-left isolate"},      {0x2068, "first strong isolate"},
            {0x2069, "pop directional isolate"},    {0x200E, "left-to-right mark"},
            {0x200F, "right-to-left mark"},         {0x061C, "Arabic letter mark"},
    };
    for (const auto& control : controls) {
        SCOPED_TRACE(control.name);
        const QString mark(QChar(control.code));
        EXPECT_EQ(withoutBidiControls(mark + "txt.exe"), "txt.exe");
        EXPECT_EQ(withoutBidiControls("Fête" + mark + mark + " à Paris" + mark), "Fête à Paris");
        EXPECT_EQ(withoutBidiControls(mark), "");
    }
    // Joiners, right-to-left letters, emoji (surrogate pairs) and their neighbours stay.
    const QString kept = QStringLiteral("שלום مرحبا 👩\u200D🎤 a\u200Cb \u2065\u202F\u2070 e\u0301");
    EXPECT_EQ(withoutBidiControls(kept), kept);
}

TEST(CountedTest, SingularUpToOnePluralFromTwo) {
    const struct {
        qint64 count;
        const char* text;
    } cases[] = {{0, "0 soutien"}, {1, "1 soutien"}, {2, "2 soutiens"}, {12, "12 soutiens"}};
    for (const auto& c : cases) {
        EXPECT_EQ(counted(c.count, "soutien", "soutiens"), c.text);
    }
}

}  // namespace
}  // namespace zix
