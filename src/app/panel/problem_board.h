#pragma once

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace zix {

// A one-off failure stays this long unless the DJ acts first (seconds).
inline constexpr double problemHoldSeconds = 10.0;
// Never less than this: a tick, a refresh or a newer status does not shorten it.
inline constexpr double problemMinimumSeconds = 6.0;

// What the problems line shows: failures of the DJ's actions (shown for a while) and
// conditions that last (shown while they hold). Times are uptime seconds, given by the
// caller, so that the rules can be checked on a clock of the test's own.
class ProblemBoard {
public:
    // A failure of an action: shown for problemHoldSeconds, or until the DJ acts once it
    // has been on screen for problemMinimumSeconds. A newer one replaces it.
    void report(const QString& text, double now);
    // A condition that lasts (service unreachable, window lost): shown under its key until
    // resolved; raising the same key again updates its text. True when the text changed.
    bool raise(const QString& key, const QString& text);
    // True when something was shown under the key.
    bool resolve(const QString& key);
    // Whether a condition is shown under the key.
    bool holds(const QString& key) const;
    // The DJ clicked or typed in the panel: a failure shown long enough goes.
    void djActed(double now);

    // The lines to show, conditions first, then the failure; empty when nothing holds.
    QStringList lines(double now) const;
    // When lines() will next change by itself (the failure's expiry), if it will.
    std::optional<double> nextChange(double now) const;

private:
    struct Condition {
        QString key;
        QString text;
    };
    std::vector<Condition> conditions_;
    QString failure_;
    double failureShownAt_ = 0;
};

}  // namespace zix
