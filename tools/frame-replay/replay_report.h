#pragma once

#include "replay_run.h"

#include <QJsonObject>

#include <set>
#include <vector>

namespace zix::replay {

// A region as the percentages of the window it spans from the top-left corner:
// "left–right × top–bottom".
QString regionText(const Rect& region);

// One deck's reading, short: "1 mx-101 ⏱2" or "2 — ⏱0".
QString readingText(const DeckReading& reading);

QString tableHeader();
QString tableRow(const ReplayOutcome& outcome);
// "Right id as playing: R / N runs; wrong ids: W; median play → playing: M s", then
// "P passed, F failed" on a line of its own.
QString summaryLine(const std::vector<ReplayOutcome>& outcomes);

QJsonObject outcomeJson(const ReplayOutcome& outcome);

// The decks whose run must pass in `folder`/expected.json; none when the file is absent.
std::set<int> expectedPasses(const QString& folder);

}  // namespace zix::replay
