#pragma once

#include "core/catalog_track.h"
#include "service/error_value.h"

#include <QSize>
#include <QString>
#include <QtGlobal>

#include <map>
#include <set>
#include <vector>

namespace zix::replay {

// One saved capture of the DJ window: its file, when it was taken (wall-clock ms) and
// which decks were playing then.
struct RecordedFrame {
    QString file;
    qint64 at = 0;
    std::set<int> playing;
};

// One stretch of the recording during which the panel followed one deck, and when that
// deck's play key was pressed.
struct FollowRun {
    int follow = 1;
    qint64 panelStart = 0;
    qint64 panelEnd = 0;
    qint64 pressAt = 0;
};

// A recorded configuration: the folder's frames.json and the frames beside it.
struct FrameSet {
    QString folder;
    QString name;  // the folder's own name
    QString software;
    QString skin;
    int decks = 2;
    QSize size;
    std::vector<CatalogTrack> catalog;
    std::map<int, CatalogTrack> loaded;  // by deck number
    std::vector<FollowRun> runs;
    std::vector<RecordedFrame> frames;  // in time order
};

// Reads `folder`/frames.json. Fails ("Replay", 1) when the file is missing or unreadable,
// ("Replay", 2) when it is not the expected JSON.
Result<FrameSet> loadFrameSet(const QString& folder);

}  // namespace zix::replay
