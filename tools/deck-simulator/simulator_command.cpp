/*
 * Turns one line of JSON text into a typed Command, or into a message saying why the line is
 * refused. parseCommand checks that the text parses and is an object. commandFrom then dispatches
 * on the "cmd" field and fills the matching struct through a FieldReader. The reader checks each
 * field against a range, gives back the low bound for a bad field and keeps only the first
 * complaint, so a complete command is always built. parseCommand then returns an unknown-command
 * message first, then the kept complaint, and the built command only when both are absent.
 */
#include "simulator_command.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

#include <cmath>

namespace zix::simulator {

namespace {

// Bounds in pixels for both the width and the height of a resize command.
constexpr int minimumSide = 100;
constexpr int maximumSide = 8192;
// The longest accepted track duration and seek position in seconds: 24 × 3600 = 86400.
constexpr double longestTrack = 24 * 3600;

// Reads the fields of one command and keeps the first complaint.
class FieldReader {
public:
    explicit FieldReader(const QJsonObject& object) : object_(object) {}

    int integer(const QString& key, int low, int high) {
        const QJsonValue value = object_.value(key);
        const double number = value.toDouble();
        // A missing key gives an undefined value, which isDouble rejects. A value of 2.5 fails the
        // floor test. So only integral numbers inside [low, high] pass.
        if (!value.isDouble() || number != std::floor(number) || number < low || number > high) {
            fail(QStringLiteral("\"%1\" must be a whole number from %2 to %3")
                         .arg(key)
                         .arg(low)
                         .arg(high));
            // Returning low keeps the built command well formed, and parseCommand discards it
            // because a complaint is now recorded.
            return low;
        }
        return int(number);
    }

    double number(const QString& key, double low, double high) {
        const QJsonValue value = object_.value(key);
        const double number = value.toDouble();
        // Fractions are allowed here, so a bpm of 127.5 passes the range 20 to 400.
        if (!value.isDouble() || !std::isfinite(number) || number < low || number > high) {
            fail(QStringLiteral("\"%1\" must be a number from %2 to %3")
                         .arg(key)
                         .arg(low)
                         .arg(high));
            return low;
        }
        return number;
    }

    QString text(const QString& key) {
        const QJsonValue value = object_.value(key);
        // An absent key is accepted and reads as an empty string. Only a value that is present and
        // not a string, such as a number, is refused.
        if (!value.isUndefined() && !value.isString()) {
            fail(QStringLiteral("\"%1\" must be a text").arg(key));
        }
        return value.toString();
    }

    const QString& error() const { return error_; }

private:
    void fail(const QString& complaint) {
        // Only the earliest failing field in read order is reported.
        if (error_.isEmpty()) {
            error_ = complaint;
        }
    }

    // This is a reference, so the object must outlive the reader; parseCommand keeps both on its
    // stack.
    const QJsonObject& object_;
    QString error_;
};

std::optional<Command> commandFrom(const QJsonObject& object, FieldReader& read, int deckCount) {
    // A missing or non-string cmd reads as an empty string, which matches no branch and ends in
    // nullopt.
    const QString cmd = object.value(QStringLiteral("cmd")).toString();
    const QString deck = QStringLiteral("deck");
    if (cmd == QStringLiteral("load")) {
        LoadCommand load;
        load.deck = read.integer(deck, 1, deckCount);
        load.title = read.text(QStringLiteral("title"));
        load.artist = read.text(QStringLiteral("artist"));
        load.duration = read.number(QStringLiteral("duration"), 0.1, longestTrack);
        // bpm is optional. When it is absent it stays 0, and SimulatorWindow::apply replaces 0
        // with a tempo derived from the title.
        if (object.contains(QStringLiteral("bpm"))) {
            load.bpm = read.number(QStringLiteral("bpm"), 20, 400);
        }
        return load;
    }
    if (cmd == QStringLiteral("play")) {
        return PlayCommand{read.integer(deck, 1, deckCount)};
    }
    if (cmd == QStringLiteral("pause")) {
        return PauseCommand{read.integer(deck, 1, deckCount)};
    }
    if (cmd == QStringLiteral("seek")) {
        // The deck is read before the position, so when both are bad the deck complaint is the one
        // reported.
        const int which = read.integer(deck, 1, deckCount);
        return SeekCommand{which, read.number(QStringLiteral("position"), 0, longestTrack)};
    }
    if (cmd == QStringLiteral("master")) {
        // The lower bound is 0 rather than 1, so a command can leave no deck as master.
        return MasterCommand{read.integer(deck, 0, deckCount)};
    }
    if (cmd == QStringLiteral("resize")) {
        const int width = read.integer(QStringLiteral("width"), minimumSide, maximumSide);
        return ResizeCommand{width,
                             read.integer(QStringLiteral("height"), minimumSide, maximumSide)};
    }
    if (cmd == QStringLiteral("quit")) {
        return QuitCommand{};
    }
    return std::nullopt;
}

}  // namespace

std::variant<Command, QString> parseCommand(const QByteArray& line, int deckCount) {
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(line, &error);
    if (error.error != QJsonParseError::NoError) {
        return QStringLiteral("not JSON: ") + error.errorString();
    }
    if (!document.isObject()) {
        return QStringLiteral("not a JSON object");
    }
    const QJsonObject object = document.object();
    FieldReader read(object);
    const std::optional<Command> command = commandFrom(object, read, deckCount);
    // This check comes first because a nullopt has no fields whose complaint could be reported.
    if (!command) {
        return QStringLiteral("unknown command \"%1\"")
                .arg(object.value(QStringLiteral("cmd")).toString());
    }
    if (!read.error().isEmpty()) {
        return read.error();
    }
    return *command;
}

}  // namespace zix::simulator
