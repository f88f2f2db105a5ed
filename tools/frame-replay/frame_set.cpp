/*
 * Reads a recording folder's frames.json into a FrameSet, or returns an ErrorValue for the first
 * problem found. The root must be a JSON object with a deck count from 1 to 4. The size, catalog
 * and loaded tracks are copied with defaults. Each follow run and frame is checked as it is read,
 * so one bad entry refuses the whole file. Frames are sorted by time before the set is returned.
 */
#include "frame_set.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>

namespace zix::replay {

namespace {

// Code 2 marks a file that was read but has bad content; code 1 is used when the file cannot be
// opened.
ErrorValue malformed(const QString& folder, const QString& what) {
    return {QStringLiteral("Replay"), 2,
            QStringLiteral("%1/frames.json : %2 invalide.").arg(folder, what)};
}

CatalogTrack trackFrom(const QJsonObject& object) {
    return {object.value(QStringLiteral("id")).toString(),
            object.value(QStringLiteral("title")).toString(),
            object.value(QStringLiteral("artist")).toString()};
}

}  // namespace

Result<FrameSet> loadFrameSet(const QString& folder) {
    QFile file(QDir(folder).filePath(QStringLiteral("frames.json")));
    if (!file.open(QIODevice::ReadOnly)) {
        return ErrorValue{QStringLiteral("Replay"), 1,
                          QStringLiteral("%1 : lecture impossible.").arg(file.fileName())};
    }
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject()) {
        return malformed(folder, QStringLiteral("JSON"));
    }
    const QJsonObject root = document.object();
    FrameSet set;
    set.folder = folder;
    set.name = QDir(folder).dirName();
    // A missing software field falls back to a fixed default name.
    set.software = root.value(QStringLiteral("software")).toString(QStringLiteral("mixxx"));
    set.skin = root.value(QStringLiteral("skin")).toString();
    // A missing or non-integer decks value reads as 0 and is therefore refused.
    set.decks = root.value(QStringLiteral("decks")).toInt();
    if (set.decks < 1 || set.decks > 4) {
        return malformed(folder, QStringLiteral("decks"));
    }
    const QJsonArray size = root.value(QStringLiteral("size")).toArray();
    // The size is taken only from a two-element array; otherwise the FrameSet default is kept.
    if (size.size() == 2) {
        set.size = QSize(size[0].toInt(), size[1].toInt());
    }
    for (const QJsonValue track : root.value(QStringLiteral("catalog")).toArray()) {
        // A non-object entry gives an empty id, title and artist rather than an error.
        set.catalog.push_back(trackFrom(track.toObject()));
    }
    for (const QJsonValue loaded : root.value(QStringLiteral("loaded")).toArray()) {
        const QJsonObject object = loaded.toObject();
        // Entries are keyed by deck number, so a later entry for the same deck replaces an earlier
        // one.
        set.loaded[object.value(QStringLiteral("deck")).toInt()] = trackFrom(object);
    }
    for (const QJsonValue value : root.value(QStringLiteral("runs")).toArray()) {
        const QJsonObject object = value.toObject();
        FollowRun run;
        run.follow = object.value(QStringLiteral("follow")).toInt();
        run.panelStart = object.value(QStringLiteral("panelStart")).toInteger();
        run.panelEnd = object.value(QStringLiteral("panelEnd")).toInteger();
        run.pressAt = object.value(QStringLiteral("pressAt")).toInteger();
        // follow must name a deck from 1 to decks. A run may be empty, with end equal to start,
        // but not reversed.
        if (run.follow < 1 || run.follow > set.decks || run.panelEnd < run.panelStart) {
            return malformed(folder, QStringLiteral("runs"));
        }
        set.runs.push_back(run);
    }
    for (const QJsonValue value : root.value(QStringLiteral("frames")).toArray()) {
        const QJsonObject object = value.toObject();
        RecordedFrame frame;
        frame.file = object.value(QStringLiteral("file")).toString();
        frame.at = object.value(QStringLiteral("at")).toInteger();
        for (const QJsonValue deck : object.value(QStringLiteral("playing")).toArray()) {
            frame.playing.insert(deck.toInt());
        }
        // Only a plain file name beside frames.json is followed.
        if (frame.file.isEmpty() || frame.file.contains(QLatin1Char('/')) ||
            frame.file.startsWith(QLatin1Char('.'))) {
            return malformed(folder, QStringLiteral("frames"));
        }
        set.frames.push_back(frame);
    }
    // Sorting puts frames in time order whatever their order in the file. std::sort is not stable,
    // so frames with equal times may swap.
    std::sort(set.frames.begin(), set.frames.end(),
              [](const RecordedFrame& a, const RecordedFrame& b) { return a.at < b.at; });
    return set;
}

}  // namespace zix::replay
