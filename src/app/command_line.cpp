/*
 * Turns the program's arguments into launch choices, a help or version request, or a French error
 * text. parseCommandLine walks the list once and splits --name=value forms. It stops at help,
 * version or --webEngineArgs, and skips the arguments that Qt or the self-check consume, using
 * othersArgumentSpan. It checks each value of its four options against the accepted sets, whose
 * lists also feed the error messages and the help. The first problem ends parsing with its
 * message, and a later occurrence of an option replaces an earlier one.
 */
#include "app/command_line.h"

#include "selfcheck/groups/self_check_command.h"
#include "version/program_version.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace zix {

namespace {

// The software choices joined with commas: the same list the help text and the --software errors
// show.
QString acceptedSoftware() {
    QStringList values;
    for (DJSoftware each : allSoftware()) {
        values << rawValue(each);
    }
    return values.join(QStringLiteral(", "));
}

// Any option other than --software, --capture and --follow gets the 1 to 4 list, which is the
// --decks case.
QString acceptedValues(const QString& option) {
    if (option == QLatin1String("--software")) {
        return acceptedSoftware();
    }
    if (option == QLatin1String("--capture")) {
        return captureBackendName(CaptureBackend::x11) + QStringLiteral(", ") +
               captureBackendName(CaptureBackend::portal);
    }
    return option == QLatin1String("--follow") ? QStringLiteral("1, 2, 3, 4, master, playing")
                                               : QStringLiteral("1, 2, 3, 4");
}

// A deck number 1 to 4 written plainly ("02" and "+3" are refused).
std::optional<int> deckNumber(const QString& value) {
    bool number = false;
    const int deck = value.toInt(&number);
    // The round trip makes "02" read as 2 but print as "2", so it is refused; "5" and "0" fail the
    // range check and "deux" fails toInt.
    if (!number || deck < 1 || deck > 4 || value != QString::number(deck)) {
        return std::nullopt;
    }
    return deck;
}

QString missingValue(const QString& option) {
    return QStringLiteral("zix-sidekare : %1 attend une valeur. Valeurs acceptées : %2.\n%3")
            .arg(option, acceptedValues(option), usageLine());
}

QString unknownValue(const QString& option, const QString& value) {
    return QStringLiteral(
                   "zix-sidekare : valeur inconnue « %1 » pour %2. Valeurs acceptées : %3.\n%4")
            .arg(value, option, acceptedValues(option), usageLine());
}

QString unknownArgument(const QString& argument) {
    return QStringLiteral("zix-sidekare : option inconnue « %1 ».\n%2").arg(argument, usageLine());
}

// Qt's own options, which it reads from the same command line with one dash or two.
constexpr std::array<std::string_view, 15> qtOptionsWithValue = {
        "platform",      "platformpluginpath",
        "platformtheme", "plugin",
        "qmljsdebugger", "qwindowgeometry",
        "qwindowicon",   "qwindowtitle",
        "geometry",      "title",
        "display",       "name",
        "style",         "stylesheet",
        "session"};
// Qt options that take no value, so each spans one argument.
constexpr std::array<std::string_view, 6> qtFlags = {"reverse", "widgetcount", "nograb",
                                                     "dograb",  "sync",        "testability"};

// The name of a toolkit option without its dashes, or empty when `argument` is none.
QString toolkitOptionName(const QString& argument) {
    // Example: "--style" and "-style" both give "style"; "style" alone gives an empty name, and so
    // does "-", which listed then rejects.
    if (argument.startsWith(QLatin1String("--"))) {
        return argument.mid(2);
    }
    return argument.startsWith(QLatin1Char('-')) ? argument.mid(1) : QString();
}

bool listed(const auto& names, const QString& name) {
    const std::string text = name.toStdString();
    // The empty check keeps a non-option argument, whose name is empty, from matching anything.
    return !name.isEmpty() && std::find(names.begin(), names.end(), text) != names.end();
}

// The self-check switches run before parsing; one that is still here (a screenshot switch
// without its path) starts the panel as if it were absent.
bool isSelfCheckSwitch(const QString& argument) {
    return argument == QLatin1String("--core-self-test") ||
           argument == QLatin1String("--self-test") ||
           argument == QLatin1String("--test-rekordbox-screenshot");
}

// How many arguments one that belongs to Qt or to the self-check takes, itself included;
// nothing when it is not one of those.
std::optional<qsizetype> othersArgumentSpan(const QString& option, bool valueJoined) {
    // Example: "-style fusion" spans 2, so the loop skips "fusion"; "--style=fusion" spans 1
    // because its value was split off. "-style=fusion" is not split, so its name "style=fusion"
    // matches nothing and is refused.
    if (isSelfCheckSwitch(option)) {
        return 1;
    }
    const QString toolkitName = toolkitOptionName(option);
    if (listed(qtFlags, toolkitName)) {
        return 1;
    }
    if (listed(qtOptionsWithValue, toolkitName)) {
        return valueJoined ? 1 : 2;  // its value is Qt's
    }
    return std::nullopt;
}

}  // namespace

// Also appended to every error message built above.
QString usageLine() {
    return QStringLiteral(
            "Utilisation : zix-sidekare [--software LOGICIEL] [--decks N] "
            "[--follow PLATINE] [--capture MODE]");
}

// The software list is filled in at %1 from acceptedSoftware, so it matches what --software
// accepts.
QString helpText() {
    return usageLine() +
           QStringLiteral(
                   "\n"
                   "Panneau compagnon du DJ : il lit les platines dans la fenêtre du logiciel de "
                   "DJ, "
                   "retrouve\n"
                   "le titre qui joue dans le catalogue de l’événement et l’indique à la page Live "
                   "Sidekar.\n"
                   "\n"
                   "Options :\n"
                   "  --software LOGICIEL  logiciel de DJ choisi au lancement, parmi\n"
                   "                       %1\n"
                   "  --decks N            nombre de platines, de 1 à 4\n"
                   "  --follow PLATINE     platine suivie au lancement : 1 à 4, master, ou\n"
                   "                       playing (la platine en lecture, par défaut)\n"
                   "  --capture MODE       capture de la fenêtre : x11 ou portal (Wayland)\n"
                   "  --help               affiche cette aide\n"
                   "  --version            affiche la version\n"
                   "\n"
                   "Autocontrôle (sans ouvrir le panneau, code de sortie 0 ou 1) :\n"
                   "  --core-self-test     vérifie la logique : adresse, détection, logiciels, "
                   "réglages\n"
                   "  --self-test          la même chose, puis la lecture de platines dessinées\n"
                   "  --test-rekordbox-screenshot IMAGE\n"
                   "                       lit une platine d’une capture d’écran de rekordbox\n")
                   .arg(acceptedSoftware());
}

QString versionText() {
    return QString::fromStdString(versionLine());
}

ParsedCommandLine parseCommandLine(const QStringList& arguments) {
    ParsedCommandLine parsed;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        QString option = arguments.at(i);
        std::optional<QString> value;
        // Only a double-dash argument with '=' after its first character is split, at the first
        // '='. So "--decks=3" gives "--decks" and "3", while "-h=1" stays whole.
        const qsizetype equals = option.indexOf(QLatin1Char('='));
        if (option.startsWith(QLatin1String("--")) && equals > 0) {
            value = option.mid(equals + 1);
            option = option.left(equals);
        }
        // Help and version win over any later arguments, which are then never checked; earlier
        // ones have already passed.
        if (option == QLatin1String("--help") || option == QLatin1String("-h")) {
            parsed.request = CommandLineRequest::showHelp;
            return parsed;
        }
        if (option == QLatin1String("--version")) {
            parsed.request = CommandLineRequest::showVersion;
            return parsed;
        }
        // Nothing after this marker is parsed, whatever it holds.
        if (option == QLatin1String("--webEngineArgs")) {
            break;  // the rest is the web engine's
        }
        if (const std::optional<qsizetype> span = othersArgumentSpan(option, value.has_value())) {
            // The loop's own increment adds the last step, so a span of 2 skips both the option
            // and its value.
            i += *span - 1;
            continue;
        }
        // The error quotes the argument as typed, =value included.
        if (option != QLatin1String("--software") && option != QLatin1String("--decks") &&
            option != QLatin1String("--follow") && option != QLatin1String("--capture")) {
            parsed.error = unknownArgument(arguments.at(i));
            return parsed;
        }
        // A separate value is always the next argument, even one that looks like an option:
        // "--decks --follow" takes "--follow" as the count and reports it as an unknown value.
        if (!value) {
            if (i + 1 >= arguments.size()) {
                parsed.error = missingValue(option);
                return parsed;
            }
            value = arguments.at(++i);
        }
        // Repeating an option keeps its last valid value.
        if (option == QLatin1String("--software")) {
            parsed.choices.software = djSoftwareFromRaw(*value);
            if (!parsed.choices.software) {
                parsed.error = unknownValue(option, *value);
                return parsed;
            }
        } else if (option == QLatin1String("--capture")) {
            parsed.choices.capture = captureBackendFromName(*value);
            if (!parsed.choices.capture) {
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
            // "playing" sets the mode directly; "master" maps to 0, and 1 to 4 map to themselves,
            // before followModeFromRaw turns the number into a mode.
            if (*value == QLatin1String("playing")) {
                parsed.choices.followed = FollowMode::playing;
                continue;
            }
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
