/*
 * Keeps what the problems line shows: lasting conditions in the order they were first raised, plus
 * one timed failure. The failure's expiry is checked against the caller's clock on each query, not
 * by a timer here.
 */
#include "app/panel/problem_board.h"

#include <algorithm>

namespace zix {

void ProblemBoard::report(const QString& text, double now) {
    failure_ = text;
    failureShownAt_ = now;
}

bool ProblemBoard::raise(const QString& key, const QString& text) {
    const auto found = std::find_if(conditions_.begin(), conditions_.end(),
                                    [&](const Condition& each) { return each.key == key; });
    if (found == conditions_.end()) {
        conditions_.push_back({key, text});
        return true;
    }
    // The same text again changes nothing and returns false, so the caller can skip journalling
    // it.
    if (found->text == text) {
        return false;
    }
    found->text = text;
    return true;
}

bool ProblemBoard::resolve(const QString& key) {
    const auto before = conditions_.size();
    std::erase_if(conditions_, [&](const Condition& each) { return each.key == key; });
    return conditions_.size() != before;
}

bool ProblemBoard::holds(const QString& key) const {
    return std::any_of(conditions_.begin(), conditions_.end(),
                       [&](const Condition& each) { return each.key == key; });
}

void ProblemBoard::djActed(double now) {
    // For a failure shown at 100, the DJ acting at 105 keeps it and acting at 106 clears it.
    if (!failure_.isEmpty() && now - failureShownAt_ >= problemMinimumSeconds) {
        failure_.clear();
    }
}

QStringList ProblemBoard::lines(double now) const {
    QStringList shown;
    for (const Condition& each : conditions_) {
        shown.append(each.text);
    }
    if (!failure_.isEmpty() && now - failureShownAt_ < problemHoldSeconds &&
        !shown.contains(failure_)) {
        shown.append(failure_);
    }
    return shown;
}

std::optional<double> ProblemBoard::nextChange(double now) const {
    if (failure_.isEmpty() || now - failureShownAt_ >= problemHoldSeconds) {
        return std::nullopt;
    }
    // This is an absolute time, not a delay: a failure shown at 100 changes the lines at 110.
    return failureShownAt_ + problemHoldSeconds;
}

}  // namespace zix
