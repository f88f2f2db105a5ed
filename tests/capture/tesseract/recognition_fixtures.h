#pragma once

#include "capture/reading/text_recognizer.h"

#include <QChar>
#include <QString>
#include <QStringList>

#include <ostream>

// Readable texts in test messages.
inline std::ostream& operator<<(std::ostream& stream, const QString& text) {
    return stream << text.toStdString();
}

namespace zix::testing_fixtures {

// The engine reads the typographic and the typewriter apostrophe alike (and the matcher
// folds both into a space), so texts are compared with one apostrophe.
inline QString oneApostrophe(QString text) {
    return text.replace(QChar(0x2019), QLatin1Char('\''));
}

inline QStringList textsOf(const std::vector<TextObservation>& observations) {
    QStringList texts;
    for (const TextObservation& observation : observations) {
        texts << (observation.candidates.empty() ? QString()
                                                 : oneApostrophe(observation.candidates[0].text));
    }
    return texts;
}

}  // namespace zix::testing_fixtures
