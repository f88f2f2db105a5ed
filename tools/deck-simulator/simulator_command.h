#pragma once

#include <QByteArray>
#include <QString>

#include <optional>
#include <variant>

namespace zix::simulator {

struct LoadCommand {
    int deck = 1;
    QString title;
    QString artist;
    double duration = 0;
    double bpm = 0;  // 0: the simulator picks one
};
struct PlayCommand {
    int deck = 1;
};
struct PauseCommand {
    int deck = 1;
};
struct SeekCommand {
    int deck = 1;
    double position = 0;
};
struct MasterCommand {
    int deck = 0;  // 0: no master deck
};
struct ResizeCommand {
    int width = 0;
    int height = 0;
};
struct QuitCommand {};

using Command = std::variant<LoadCommand, PlayCommand, PauseCommand, SeekCommand, MasterCommand,
                             ResizeCommand, QuitCommand>;

// One line of standard input: a command, or why it is refused.
std::variant<Command, QString> parseCommand(const QByteArray& line, int deckCount);

}  // namespace zix::simulator
