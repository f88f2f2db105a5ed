#include "app/command_line.h"

#include "selfcheck/groups/self_check_command.h"

namespace zix {

namespace {

QString acceptedSoftware() {
    QStringList values;
    for (DJSoftware each : allSoftware()) {
        values << rawValue(each);
    }
    return values.join(QStringLiteral(", "));
}

QString acceptedValues(const QString& option) {
    if (option == QLatin1String("--software")) {
        return acceptedSoftware();
    }
    return option == QLatin1String("--follow") ? QStringLiteral("master, 1, 2, 3, 4")
                                               : QStringLiteral("1, 2, 3, 4");
}

// A deck number 1 to 4 written plainly ("02" and "+3" are refused).
std::optional<int> deckNumber(const QString& value) {
    bool number = false;
    const int deck = value.toInt(&number);
    if (!number || deck < 1 || deck > 4 || value != QString::number(deck)) {
        return std::nullopt;
    }
    return deck;
}

QString missingValue(const QString& option) {
    return QStringLiteral("zix-sidekare : %1 attend une valeur. Valeurs acceptées : %2.")
            .arg(option, acceptedValues(option));
}

QString unknownValue(const QString& option, const QString& value) {
    return QStringLiteral("zix-sidekare : valeur inconnue « %1 » pour %2. Valeurs acceptées : %3.")
            .arg(value, option, acceptedValues(option));
}

}  // namespace

ParsedCommandLine parseCommandLine(const QStringList& arguments) {
    ParsedCommandLine parsed;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        QString option = arguments.at(i);
        std::optional<QString> value;
        const qsizetype equals = option.indexOf(QLatin1Char('='));
        if (option.startsWith(QLatin1String("--")) && equals > 0) {
            value = option.mid(equals + 1);
            option = option.left(equals);
        }
        if (option != QLatin1String("--software") && option != QLatin1String("--decks") &&
            option != QLatin1String("--follow")) {
            continue;
        }
        if (!value) {
            if (i + 1 >= arguments.size()) {
                parsed.error = missingValue(option);
                return parsed;
            }
            value = arguments.at(++i);
        }
        if (option == QLatin1String("--software")) {
            parsed.choices.software = djSoftwareFromRaw(*value);
            if (!parsed.choices.software) {
                parsed.error = unknownValue(option, *value);
                return parsed;
            }
        } else if (option == QLatin1String("--decks")) {
            const std::optional<int> decks = deckNumber(*value);
            if (!decks) {
                parsed.error = unknownValue(option, *value);
                return parsed;
            }
            parsed.choices.deckCount = decks;
        } else {
            const std::optional<int> deck =
                    *value == QLatin1String("master") ? std::optional<int>(0) : deckNumber(*value);
            if (!deck) {
                parsed.error = unknownValue(option, *value);
                return parsed;
            }
            parsed.choices.followed = followModeFromRaw(*deck);
        }
    }
    return parsed;
}

std::optional<int> runSelfCheckIfAsked(const QStringList& arguments) {
    // The self-check switches ("--core-self-test", "--self-test",
    // "--test-rekordbox-screenshot PATH") are dispatched here, before any other argument.
    return runSelfCheckCommand(arguments);
}

}  // namespace zix
