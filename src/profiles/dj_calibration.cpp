/*
 * Converts deck calibrations between the JSON bytes kept in settings and the in-memory form,
 * checks them against a deck count, and builds the key each is stored under. fromJson checks only
 * the shape: an object of exactly "rectangles" and "aspect", each rectangle an array of numbers.
 * valid() then applies counts and ranges, so callers decode and then validate before installing
 * regions. toJson refuses non-finite numbers, so the stored bytes hold only finite values.
 */
#include "profiles/dj_calibration.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

#include <algorithm>
#include <cmath>

namespace zix {

namespace {

// Lets a rectangle's far edge pass 1 by a tenth of a percent, so rounding in normalised
// coordinates (x 0.5 plus width 0.5000004) is still accepted.
constexpr double kEdgeBound = 1.001;

bool validRectangle(const std::vector<double>& entry) {
    if (entry.size() != 4) {
        return false;
    }
    if (!std::all_of(entry.begin(), entry.end(), [](double v) { return std::isfinite(v); })) {
        return false;
    }
    // Entries are x, y, width, height in that order; width and height must be positive, so a
    // zero-area or flipped rectangle fails.
    const double x = entry[0], y = entry[1], width = entry[2], height = entry[3];
    return x >= 0 && y >= 0 && width > 0 && x + width <= kEdgeBound && height > 0 &&
           y + height <= kEdgeBound;
}

// Nothing when the value is not an array or any item is not a JSON number; an empty array yields
// an empty vector, which validRectangle later rejects by size.
std::optional<std::vector<double>> numbers(const QJsonValue& value) {
    if (!value.isArray()) {
        return std::nullopt;
    }
    const QJsonArray array = value.toArray();
    std::vector<double> result;
    result.reserve(array.size());
    for (const QJsonValue& item : array) {
        if (!item.isDouble()) {
            return std::nullopt;
        }
        result.push_back(item.toDouble());
    }
    return result;
}

}  // namespace

bool DJCalibration::valid(int deckCount) const {
    if (deckCount < 1 || deckCount > 4) {
        return false;
    }
    if (!std::isfinite(aspect) || aspect <= 0) {
        return false;
    }
    // One rectangle per deck exactly: a two-deck calibration fails valid(4).
    if (rectangles.size() != static_cast<size_t>(deckCount)) {
        return false;
    }
    return std::all_of(rectangles.begin(), rectangles.end(), validRectangle);
}

std::vector<Rect> DJCalibration::regions() const {
    std::vector<Rect> result;
    result.reserve(rectangles.size());
    for (const auto& entry : rectangles) {
        // Entries of the wrong size are skipped, so the result can be shorter than rectangles;
        // call valid() first when the count matters.
        if (entry.size() == 4) {
            result.push_back(Rect{entry[0], entry[1], entry[2], entry[3]});
        }
    }
    return result;
}

DJCalibration DJCalibration::fromFrames(const std::vector<Rect>& frames, double aspect) {
    DJCalibration calibration;
    calibration.aspect = aspect;
    for (const Rect& frame : frames) {
        // Flipped frames are normalised: x 0.6 with width -0.2 becomes x 0.4 with width 0.2.
        calibration.rectangles.push_back({std::min(frame.x, frame.x + frame.width),
                                          std::min(frame.y, frame.y + frame.height),
                                          std::abs(frame.width), std::abs(frame.height)});
    }
    return calibration;
}

std::optional<DJCalibration> DJCalibration::fromJson(const QByteArray& data) {
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(data, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        return std::nullopt;
    }
    const QJsonObject object = document.object();
    // Any extra key rejects the whole document.
    if (object.size() != 2 || !object.contains(QLatin1String("rectangles")) ||
        !object.contains(QLatin1String("aspect"))) {
        return std::nullopt;
    }
    const QJsonValue rectangles = object.value(QLatin1String("rectangles"));
    const QJsonValue aspect = object.value(QLatin1String("aspect"));
    if (!rectangles.isArray() || !aspect.isDouble()) {
        return std::nullopt;
    }
    DJCalibration calibration;
    calibration.aspect = aspect.toDouble();
    for (const QJsonValue& entry : rectangles.toArray()) {
        auto values = numbers(entry);
        if (!values) {
            return std::nullopt;
        }
        calibration.rectangles.push_back(std::move(*values));
    }
    return calibration;
}

std::optional<QByteArray> DJCalibration::toJson() const {
    if (!std::isfinite(aspect)) {
        return std::nullopt;
    }
    QJsonArray array;
    for (const auto& entry : rectangles) {
        QJsonArray values;
        for (double v : entry) {
            if (!std::isfinite(v)) {
                return std::nullopt;
            }
            values.append(v);
        }
        array.append(values);
    }
    QJsonObject object;
    object.insert(QLatin1String("rectangles"), array);
    object.insert(QLatin1String("aspect"), aspect);
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// The deck count is part of the key, so each count keeps its own calibration for the same software
// and application.
QString calibrationKey(DJSoftware software, const QString& applicationID, int deckCount) {
    return QStringLiteral("zix.dj.calibration.v6.") + rawValue(software) + QLatin1Char('.') +
           applicationID + QLatin1Char('.') + QString::number(deckCount);
}

}  // namespace zix
