/*
 * Reads a saved JSON record of the text lines recognised over a whole window, for tests.
 * windowLines builds the path from a compile-time directory and the given name. It then takes the
 * window's width and height and turns each entry's text, confidence and four-number box into an
 * OCRLine, in file order.
 */
#pragma once

#include "core/ocr_line.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <vector>

namespace zix::test {

// The lines the recogniser read over a whole Mixxx window, saved as
// tests/data/mixxx/NAME.lines.json (`frame-replay --window-lines`).
struct WindowLines {
    std::vector<OCRLine> lines;
    double width = 0;
    double height = 0;
};

inline WindowLines windowLines(const char* name) {
    QFile file(QStringLiteral(ZIX_MIXXX_LINES_DIR "/") + QLatin1String(name) +
               QStringLiteral(".lines.json"));
    // A file that won't open fails the test without stopping it; the empty read then gives width
    // and height 0 and no lines.
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name;
    const QJsonObject window = QJsonDocument::fromJson(file.readAll()).object();
    WindowLines read;
    read.width = window.value("width").toDouble();
    read.height = window.value("height").toDouble();
    for (const QJsonValue& value : window.value("lines").toArray()) {
        const QJsonObject line = value.toObject();
        const QJsonArray box = line.value("box").toArray();
        // The box's four numbers go to Rect in the array's own order.
        read.lines.push_back(
                {line.value("text").toString(),
                 static_cast<float>(line.value("confidence").toDouble()),
                 Rect{box[0].toDouble(), box[1].toDouble(), box[2].toDouble(), box[3].toDouble()}});
    }
    return read;
}

}  // namespace zix::test
