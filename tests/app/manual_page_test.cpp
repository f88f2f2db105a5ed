// The manual page against the program's own --help: the same usage line, the same options
// with the same value names, every accepted value and every default, so that a change of
// the command line cannot leave the page behind.
#include "app/command_line.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <vector>

namespace zix {
namespace {

// The page is read from the source tree, through the directory macro given to the test build, not
// from an installed copy.
const QString pagePath = QStringLiteral(ZIX_SOURCE_DIR_FOR_TESTS "/packaging/zix-sidekare.1");

// One section of the page as plain text: its running text and its tagged paragraphs.
struct Section {
    // Running text of the section outside any tagged paragraph, each shown line followed by one
    // space.
    QString text;
    // An entry exists for a tag even when no text follows it, so an option tag without a paragraph
    // still counts as described.
    std::map<QString, QString> entries;  // tag line -> its paragraph
};

// The quoted or bare arguments of a macro line.
QStringList macroArguments(const QString& rest) {
    QStringList arguments;
    // A quoted argument is captured without its quotes, else a bare run of non-spaces. For `"SEE
    // ALSO" x`, this gives "SEE ALSO" and "x".
    static const QRegularExpression argument(QStringLiteral(R"re("([^"]*)"|(\S+))re"));
    for (const QRegularExpressionMatch& match : argument.globalMatch(rest)) {
        arguments << (match.hasCaptured(1) ? match.captured(1) : match.captured(2));
    }
    return arguments;
}

QString plainText(QString roff) {
    // Only the escaped hyphen and the font switches \fB, \fI, \fR and \fP are undone; any other
    // escape stays in the text.
    roff.replace(QStringLiteral("\\-"), QStringLiteral("-"));
    static const QRegularExpression fonts(QStringLiteral(R"(\\f[BIRP])"));
    roff.remove(fonts);
    return roff;
}

// The text a line shows, or nothing for a line that only shapes the page. The font macros
// in use (alternating or not) are turned into their words; any other macro fails the test,
// so that the reading below cannot miss text.
std::optional<QString> shownText(const QString& line) {
    if (!line.startsWith(QLatin1Char('.'))) {
        return plainText(line);
    }
    const qsizetype space = line.indexOf(QLatin1Char(' '));
    // The macro name runs from after the dot to the first space, or to the end of a line without
    // arguments.
    const QString macro = line.mid(1, space < 0 ? -1 : space - 1);
    const QString rest = space < 0 ? QString() : line.mid(space + 1);
    if (macro == QLatin1String("B") || macro == QLatin1String("I")) {
        return plainText(macroArguments(rest).join(QLatin1Char(' ')));
    }
    static const QStringList alternating = {"BR", "RB", "BI", "IB", "IR", "RI"};
    if (alternating.contains(macro)) {
        // Alternating font macros glue their arguments with no space, so `.BR --follow ,` shows
        // "--follow,".
        return plainText(macroArguments(rest).join(QString()));
    }
    // `\"` is the name a `.\"` comment line yields. A macro outside this list fails the test but
    // is still treated as showing nothing.
    static const QStringList layout = {"TH", "SH", "TP", "PP", "IP", "br", "nh", "\\\""};
    EXPECT_TRUE(layout.contains(macro)) << "unread macro: " << line.toStdString();
    return std::nullopt;
}

std::map<QString, Section> manualSections() {
    QFile file(pagePath);
    // A page that cannot be opened fails here and reads as empty, so the later section checks fail
    // as well.
    EXPECT_TRUE(file.open(QIODevice::ReadOnly | QIODevice::Text)) << pagePath.toStdString();
    const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    std::map<QString, Section> sections;
    Section* section = nullptr;
    QString tag;
    bool tagNext = false;
    for (const QString& line : lines) {
        if (line.startsWith(QLatin1String(".SH "))) {
            // A section is keyed by its joined title. std::map keeps element addresses stable on
            // insertion, so the pointer stays valid while later sections are added.
            section = &sections[macroArguments(line.mid(4)).join(QLatin1Char(' '))];
            tag.clear();
            continue;
        }
        if (line == QLatin1String(".TP")) {
            // .TP makes the next shown line the tag; that line may itself be a font macro.
            tagNext = true;
            continue;
        }
        if (line == QLatin1String(".PP") || line.startsWith(QLatin1String(".IP"))) {
            // .PP and .IP end the tagged paragraph. They still reach shownText, which accepts them
            // as layout and returns nothing.
            tag.clear();
        }
        const std::optional<QString> text = shownText(line);
        // Lines before the first .SH, and lines that only shape the page, add nothing.
        if (!section || !text) {
            continue;
        }
        if (tagNext) {
            tag = *text;
            section->entries[tag];
            tagNext = false;
        } else if (!tag.isEmpty()) {
            section->entries[tag] += *text + QLatin1Char(' ');
        } else {
            section->text += *text + QLatin1Char(' ');
        }
    }
    return sections;
}

// The help's options: "  --name VALUE   description" and the lines that go on with it.
std::map<QString, QString> helpOptions() {
    std::map<QString, QString> options;
    QString current;
    static const QRegularExpression option(
            QStringLiteral(R"(^  (--\S+(?: [A-Z]+)?)(?:\s{2,}(.*))?$)"));
    for (const QString& line : helpText().split(QLatin1Char('\n'))) {
        const QRegularExpressionMatch match = option.match(line);
        if (match.hasMatch()) {
            current = match.captured(1);
            options[current] = match.captured(2);
        } else if (!current.isEmpty() && line.startsWith(QLatin1String("     "))) {
            options[current] += QLatin1Char(' ') + line.trimmed();
        } else {
            current.clear();
        }
    }
    return options;
}

// What the program accepts after an option taking a value, from its own refusal.
QStringList acceptedValues(const QString& option) {
    // Giving the option without its value makes the parser refuse. Its error is expected to list
    // the values after "Valeurs acceptées : ", up to the final full stop, separated by ", ".
    // Without such an error, the list is empty.
    const ParsedCommandLine parsed = parseCommandLine({option});
    static const QRegularExpression listed(QStringLiteral("Valeurs acceptées : ([^\\n]*)\\."));
    const QRegularExpressionMatch match = listed.match(parsed.error.value_or(QString()));
    return match.hasMatch() ? match.captured(1).split(QStringLiteral(", ")) : QStringList();
}

// Every option's paragraph, wherever the page describes it.
std::map<QString, QString> manualOptions(const std::map<QString, Section>& sections) {
    std::map<QString, QString> options;
    for (const auto& [title, section] : sections) {
        for (const auto& [tag, paragraph] : section.entries) {
            if (tag.startsWith(QLatin1String("--"))) {
                // The same tag in two sections keeps the paragraph of the section whose title
                // sorts last.
                options[tag] = paragraph;
            }
        }
    }
    return options;
}

TEST(ManualPage, SpeaksFrenchAndShowsTheUsageLine) {
    const std::map<QString, Section> sections = manualSections();
    for (const char* title : {"NOM", "SYNOPSIS", "DESCRIPTION", "OPTIONS", "AUTOCONTRÔLE",
                              "ESSAI AVEC L’APERÇU LOCAL", "CODE DE RETOUR", "VOIR AUSSI"}) {
        EXPECT_TRUE(sections.count(QString::fromUtf8(title))) << title;
    }
    ASSERT_TRUE(sections.count("SYNOPSIS"));
    const QString synopsis = sections.at("SYNOPSIS").text.simplified();
    // The usage line's prefix up to its first " : " is dropped; the rest must open the synopsis,
    // followed by a space.
    const QString usage = usageLine().section(QStringLiteral(" : "), 1);
    EXPECT_TRUE(synopsis.startsWith(usage + ' ')) << synopsis.toStdString();
}

TEST(ManualPage, DescribesExactlyTheOptionsOfTheHelp) {
    const std::map<QString, QString> help = helpOptions();
    ASSERT_TRUE(help.count("--follow PLATINE")) << helpText().toStdString();
    const std::map<QString, QString> manual = manualOptions(manualSections());
    std::vector<QString> helpTags;
    std::vector<QString> manualTags;
    for (const auto& entry : help) {
        helpTags.push_back(entry.first);
    }
    for (const auto& entry : manual) {
        manualTags.push_back(entry.first);
    }
    // Both tag lists come out of a std::map, hence sorted, so any extra, missing or differently
    // named option, value name included, fails the comparison.
    EXPECT_EQ(manualTags, helpTags);
}

TEST(ManualPage, NamesEveryAcceptedValueAndEveryDefault) {
    const std::map<QString, QString> help = helpOptions();
    const std::map<QString, QString> manual = manualOptions(manualSections());
    for (const auto& [tag, described] : help) {
        if (!manual.count(tag)) {
            ADD_FAILURE() << "not in the page: " << tag.toStdString();
            continue;
        }
        SCOPED_TRACE(tag.toStdString());
        const QString& paragraph = manual.at(tag);
        const QString option = tag.section(QLatin1Char(' '), 0, 0);
        // Only options with a value name are checked, and those starting with --test- are skipped.
        if (tag.contains(QLatin1Char(' ')) && !tag.startsWith(QLatin1String("--test-"))) {
            const QStringList values = acceptedValues(option);
            EXPECT_FALSE(values.isEmpty());
            for (const QString& value : values) {
                // A value counts only as a whole word. It must be preceded by the start of the
                // text, a space, a bracket or a comma, and followed by a space, a bracket, a
                // comma, a full stop or the end.
                const QRegularExpression word(QStringLiteral("(^|[\\s(,])") +
                                              QRegularExpression::escape(value) +
                                              QStringLiteral("([\\s),.]|$)"));
                EXPECT_TRUE(word.match(paragraph).hasMatch())
                        << value.toStdString() << " in: " << paragraph.toStdString();
            }
        }
        // A default the help names, the page names with the same value.
        static const QRegularExpression byDefault(QStringLiteral(R"((\w+) \([^)]*par défaut\))"));
        const QRegularExpressionMatch helpDefault = byDefault.match(described);
        if (helpDefault.hasMatch()) {
            const QRegularExpressionMatch pageDefault = byDefault.match(paragraph);
            // ASSERT stops the whole test at the first option whose page paragraph names no
            // default.
            ASSERT_TRUE(pageDefault.hasMatch()) << paragraph.toStdString();
            EXPECT_EQ(pageDefault.captured(1), helpDefault.captured(1));
        }
    }
}

TEST(ManualPage, TellsHowToTryTheLocalPreview) {
    const std::map<QString, Section> sections = manualSections();
    const auto found = sections.find(QStringLiteral("ESSAI AVEC L’APERÇU LOCAL"));
    ASSERT_NE(found, sections.end());
    const QString text = found->second.text.simplified();
    for (const char* part :
         {"zix-sidekare-tools", "lancez dans un terminal sidekar-preview",
          "ouvrez Réglages, cliquez Adresse…, saisissez http://127.0.0.1:8787"}) {
        EXPECT_TRUE(text.contains(QString::fromUtf8(part)))
                << part << " in: " << text.toStdString();
    }
}

TEST(ManualPage, GroffReadsItWithoutWarnings) {
    const QString groff = QStandardPaths::findExecutable(QStringLiteral("groff"));
    if (groff.isEmpty()) {
        GTEST_SKIP() << "groff is not installed";
    }
    QProcess run;
    // The groff options set UTF-8 input, the man macros and every warning, and -z discards the
    // output, so only the parse and its warnings matter.
    run.start(groff, {"-K", "utf8", "-man", "-ww", "-z", "-Tutf8", pagePath});
    // The run is given 20 seconds to finish.
    ASSERT_TRUE(run.waitForFinished(20000));
    EXPECT_EQ(run.exitCode(), 0);
    // Any warning appears on standard error, so it must stay empty.
    EXPECT_EQ(run.readAllStandardError(), QByteArray());
}

}  // namespace
}  // namespace zix
