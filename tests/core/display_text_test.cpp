// Outside text loses its bidirectional controls and nothing else; on one line of the panel it
// also loses its line breaks and its length beyond what the line shows.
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
    // Each control is tested at the start, doubled inside the text, at the end, and alone, where
    // nothing at all remains.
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


TEST(DisplayText, OnOneLineEveryBreakBecomesASpace) {
    const struct {
        QString text;
        QString shown;
    } cases[] = {
            {QStringLiteral("Service\nindisponible"), QStringLiteral("Service indisponible")},
            {QStringLiteral("a\r\nb"), QStringLiteral("a  b")},
            {QStringLiteral("a\u2028b\u2029c"), QStringLiteral("a b c")},
            {QStringLiteral("a\u0085b\vc\fd\te"), QStringLiteral("a b c d e")},
            {QStringLiteral("\u202Eexe.txt\u2028"), QStringLiteral("exe.txt ")},
            {QStringLiteral("Fête à Paris 👩\u200D🎤"), QStringLiteral("Fête à Paris 👩\u200D🎤")},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.text.toStdString());
        EXPECT_EQ(outsideTextOnOneLine(each.text, 80), each.shown);
    }
}

TEST(DisplayText, OnOneLineALongTextIsCutWithAnEllipsis) {
    const struct {
        QString text;
        qsizetype maxCharacters;
        QString shown;
    } cases[] = {
            {QStringLiteral("abcdef"), 6, QStringLiteral("abcdef")},
            {QStringLiteral("abcdefg"), 6, QStringLiteral("abcde…")},
            // Bidirectional controls take no room; an emoji is one character, never halved.
            {QStringLiteral("\u202Eabc\u202Cdef"), 6, QStringLiteral("abcdef")},
            {QStringLiteral("abcde🎤🎤"), 7, QStringLiteral("abcde🎤🎤")},
            {QStringLiteral("abcd🎤🎤"), 5, QStringLiteral("abcd…")},
            {QStringLiteral("abcde🎤🎤"), 6, QStringLiteral("abcde…")},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.text.toStdString());
        EXPECT_EQ(outsideTextOnOneLine(each.text, each.maxCharacters), each.shown);
    }
    // Two megabytes of error text: what is shown is a line's worth.
    const QString huge(2 << 20, QLatin1Char('x'));
    EXPECT_EQ(outsideTextOnOneLine(huge, 160), QString(159, QLatin1Char('x')) + QChar(0x2026));
}

}  // namespace
}  // namespace zix
