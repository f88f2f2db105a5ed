/*
 * Checks how musicText folds titles and artist names, and how the variant elidedMusicText differs
 * from it. A parameterised suite feeds each FoldingCase input through musicText and compares the
 * result with its exact expected text. Separate tests cover lone surrogates, every C0 control,
 * long inputs and idempotence. The last test checks that elidedMusicText removes apostrophes
 * instead of turning them into spaces, and that its output stays unchanged under both functions.
 */
#include "core/music_text.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace zix {
namespace {

// One parameter row. Both pointers are null-terminated UTF-16 literals, read through
// QString::fromUtf16.
struct FoldingCase {
    const char16_t* input;
    const char16_t* expected;
};

// gtest finds this PrintTo by argument-dependent lookup in the same namespace. A failing case is
// then printed as its input text, converted by toStdString, instead of as raw pointer values.
void PrintTo(const FoldingCase& c, std::ostream* out) {
    *out << QString::fromUtf16(c.input).toStdString();
}

class MusicTextFolding : public testing::TestWithParam<FoldingCase> {};

// The streamed input repeats the source text in the failure message, because the generated test
// names carry only an index.
TEST_P(MusicTextFolding, GivesTheOneNormalisedForm) {
    const FoldingCase& c = GetParam();
    EXPECT_EQ(musicText(QString::fromUtf16(c.input)), QString::fromUtf16(c.expected))
            << QString::fromUtf16(c.input).toStdString();
}

// The table sets several rules apart. U+2019 and ASCII ' split a word, but U+02BC is a letter and
// stays inside it. Letters with no separable accent, such as Æ, Ø and Ł, are only lowercased.
// Empty input and input made only of separators both give an empty string.
INSTANTIATE_TEST_SUITE_P(
        Cases, MusicTextFolding,
        testing::Values(
                // Case, accents and punctuation
                FoldingCase{u"Désir (Extended Mix)", u"desir extended mix"},
                FoldingCase{u"DÉSIR", u"desir"}, FoldingCase{u"e\u0301te\u0301", u"ete"},
                FoldingCase{u"Beyoncé — Halo", u"beyonce halo"},
                FoldingCase{u"  Hello,   World!  ", u"hello world"},
                FoldingCase{u"AC/DC", u"ac dc"}, FoldingCase{u"Vol. 2 [Live]", u"vol 2 live"},
                // Any apostrophe is a separator, like a space
                FoldingCase{u"Jean d\u2019Arc", u"jean d arc"},
                FoldingCase{u"Jean d'Arc", u"jean d arc"},
                FoldingCase{u"Jean d\u02BCArc", u"jean d\u02BCarc"},  // a modifier letter
                // Full case folding: letters that fold to two
                FoldingCase{u"Straße", u"strasse"}, FoldingCase{u"GROẞ", u"gross"},
                FoldingCase{u"\uFB01n", u"fin"}, FoldingCase{u"İstanbul", u"istanbul"},
                // Letters without a separable accent stay as the data has them
                FoldingCase{u"ÆRØ Œuvre", u"ærø œuvre"}, FoldingCase{u"Łódź", u"łodz"},
                // Other scripts
                FoldingCase{u"ΣΊΣΥΦΟΣ", u"σισυφοσ"}, FoldingCase{u"Москва́", u"москва"},
                FoldingCase{u"한국 노래", u"한국 노래"}, FoldingCase{u"がっこう", u"がっこう"},
                FoldingCase{u"\U00010400x", u"\U00010428x"},  // a supplementary capital
                FoldingCase{u"4½ ²", u"4½ ²"},
                // Symbols, controls and emoji are separators
                FoldingCase{u"\U0001F3B5 Song \U0001F3B6", u"song"},
                FoldingCase{u"Track\t\u0001\u007FName\n", u"track name"},
                FoldingCase{u"Track\u00A0\u2003Name", u"track name"},
                FoldingCase{u"Ça\u0002va", u"ca va"},
                // Nothing left
                FoldingCase{u"", u""}, FoldingCase{u"!!! ... ---", u""},
                FoldingCase{u"\u0301", u""}, FoldingCase{u"\u2019 \u00B7 \u2014", u""}),
        [](const testing::TestParamInfo<FoldingCase>& info) {
            // gtest parameter names may hold only letters, digits and underscores, which the
            // inputs do not. Each case is therefore named Case0, Case1 and so on.
            return "Case" + std::to_string(info.index);
        });

// An unpaired surrogate acts as a separator. Leading and trailing separators disappear, so input
// made only of lone surrogates folds to empty. For example, "Ab", U+D83C, "Cd" gives "ab cd".
TEST(MusicText, UnpairedSurrogatesBecomeSpaces) {
    // lone[3] puts a low surrogate before a high one. That reversed order cannot form a pair, so
    // both units stay unpaired.
    const QString lone[] = {
            QString(QChar(0xD800)),
            QStringLiteral("Ab") + QChar(0xD83C) + QStringLiteral("Cd"),
            QStringLiteral("Ab") + QChar(0xDC00) + QStringLiteral("é"),
            QString(QChar(0xDFFF)) + QChar(0xD800),
    };
    EXPECT_EQ(musicText(lone[0]), QString());
    EXPECT_EQ(musicText(lone[1]), QStringLiteral("ab cd"));
    EXPECT_EQ(musicText(lone[2]), QStringLiteral("ab e"));
    EXPECT_EQ(musicText(lone[3]), QString());
}

// The char16_t loop covers 0 to 0x1F inclusive, NUL, tab and newline among them. Each must split
// "A" and "B" into "a b".
TEST(MusicText, EveryControlCharacterIsASeparator) {
    for (char16_t c = 0; c < 0x20; ++c) {
        const QString text = QStringLiteral("A") + QChar(c) + QStringLiteral("B");
        // c is cast to int so a failure prints the code as a number instead of a raw control
        // character.
        EXPECT_EQ(musicText(text), QStringLiteral("a b")) << int(c);
    }
}

// 2000 copies of "WORD " make 10000 units, and dropping the final space leaves 9999. Each "ÉTÉ’"
// folds to "ete" plus one separator, which is 4 units; without the trailing separator the total is
// 7999.
TEST(MusicText, HugeLinesFoldWhole) {
    QString ascii;
    QString accented;
    for (int i = 0; i < 2000; ++i) {
        ascii += QStringLiteral("WORD ");
        accented += QStringLiteral(u"ÉTÉ\u2019");
    }
    EXPECT_EQ(ascii.size(), 10000);
    const QString folded = musicText(ascii);
    EXPECT_EQ(folded.size(), 2000 * 5 - 1);
    EXPECT_TRUE(folded.startsWith(QStringLiteral("word word")));
    EXPECT_FALSE(folded.endsWith(QLatin1Char(' ')));

    const QString foldedAccents = musicText(accented);
    EXPECT_EQ(foldedAccents.size(), 2000 * 4 - 1);
    EXPECT_TRUE(foldedAccents.startsWith(QStringLiteral("ete ete")));
}

// Folding a result again must leave it unchanged. The samples include inputs that change length or
// script, such as ß becoming ss and İ becoming i, where a second pass would be most likely to
// differ.
TEST(MusicText, IsIdempotent) {
    const char16_t* samples[] = {
            u"Désir (Extended Mix)", u"Straße", u"İ", u"한국", u"ÆRØ", u"がっこう", u"Москва́"};
    for (const char16_t* sample : samples) {
        const QString once = musicText(QString::fromUtf16(sample));
        EXPECT_EQ(musicText(once), once) << once.toStdString();
    }
}

// Each expected value is checked three ways: the elided result itself, that elidedMusicText leaves
// it unchanged, and that musicText leaves it unchanged. Together these show the elided output is
// already in musicText's normal form.
TEST(ElidedMusicText, DropsApostrophesInsteadOfSpacingThem) {
    const struct {
        const char16_t* input;
        const char16_t* expected;
    } cases[] = {
            {u"L\u2019été indien", u"lete indien"},
            {u"L'été indien", u"lete indien"},
            {u"Lété indien", u"lete indien"},
            {u"L\u2018été", u"lete"},
            {u"L\u02BCété", u"lete"},
            {u"L`été", u"lete"},
            {u"L\u00B4été", u"lete"},
            // Only apostrophes: other separators stay spaces.
            {u"L été", u"l ete"},
            {u"Rock 'n' Roll", u"rock n roll"},
            {u"AC/DC", u"ac dc"},
            {u"Don\u2019t-Stop", u"dont stop"},
            {u"\u2019\u2019", u""},
            {u"", u""},
    };
    for (const auto& c : cases) {
        const QString input = QString::fromUtf16(c.input);
        // Eliding joins the letters on either side of an apostrophe, so "L’été" gives "lete". In
        // "Rock 'n' Roll" the apostrophes sit next to spaces, so those spaces still separate the
        // words, giving "rock n roll".
        const QString once = elidedMusicText(input);
        EXPECT_EQ(once, QString::fromUtf16(c.expected)) << input.toStdString();
        EXPECT_EQ(elidedMusicText(once), once) << input.toStdString();
        EXPECT_EQ(musicText(once), once) << input.toStdString();
    }
}

}  // namespace
}  // namespace zix
