#include "capture/reading/changed_pixels_reading.h"

#include "capture/reading/master_indicator.h"
#include "capture/reading/pixel_fingerprint.h"
#include "core/clock_reading.h"
#include "core/pixel_box.h"

#include <QStringList>

#include <algorithm>
#include <cmath>

namespace zix {

namespace {

// Rows kept around a title or artist line, so an accent or descender that grows past the
// recognised box still changes the band.
constexpr int kTrackBandMargin = 3;
// Share of a counter line's height added above and below it when it is recognised alone:
// the recogniser needs some background around the text.
constexpr double kCounterBandMargin = 0.5;
// Share of a counter line's height added on its left and right in its own box: background
// for the recogniser, and room for a digit that widens. A counter that grows further changes
// the pixels around its box, and its band is read whole.
constexpr double kCounterBoxMargin = 0.5;

// A line's rows in the crop (top-left origin), grown by `margin` pixels and clipped.
RowBand rowsOf(const Rect& box, int cropHeight, double margin) {
    const PixelBox rows = PixelBox::fromNormalised(box, 1, cropHeight);
    const double top = rows.top - margin;
    const double bottom = rows.bottom + margin;
    return {std::clamp(static_cast<int>(std::floor(top)), 0, cropHeight),
            std::clamp(static_cast<int>(std::ceil(bottom)), 0, cropHeight)};
}

// Sorted, with overlapping or touching bands joined; empty bands dropped.
std::vector<RowBand> merged(std::vector<RowBand> bands) {
    std::erase_if(bands, [](const RowBand& band) { return band.second <= band.first; });
    std::sort(bands.begin(), bands.end());
    std::vector<RowBand> joined;
    for (const RowBand& band : bands) {
        if (!joined.empty() && band.first <= joined.back().second) {
            joined.back().second = std::max(joined.back().second, band.second);
        } else {
            joined.push_back(band);
        }
    }
    return joined;
}

bool finiteBox(const Rect& box) {
    return std::isfinite(box.x) && std::isfinite(box.y) && std::isfinite(box.width) &&
           std::isfinite(box.height);
}

bool masterShown(const QImage& crop, const std::vector<Rect>& boxes, bool allowMaster) {
    return allowMaster && std::any_of(boxes.begin(), boxes.end(), [&](const Rect& box) {
               return activeMasterColor(crop, box);
           });
}

// A counter line's box in the crop's pixels (top-left origin), grown by `marginX` and
// `marginY` pixels and clipped.
QRect pixelsOf(const Rect& box, const QSize& crop, double marginX, double marginY) {
    const int left = std::max(0, static_cast<int>(std::floor(box.x * crop.width() - marginX)));
    const int right =
            std::min(crop.width(),
                     static_cast<int>(std::ceil((box.x + box.width) * crop.width() + marginX)));
    const RowBand rows = rowsOf(box, crop.height(), marginY);
    return QRect(QPoint(left, rows.first), QPoint(right - 1, rows.second - 1));
}

// The counter lines among recognised lines (boxes normalised to the crop).
std::vector<OCRLine> counterLines(const std::vector<OCRLine>& lines) {
    std::vector<OCRLine> counters;
    for (const OCRLine& line : lines) {
        if (finiteBox(line.box) && !clockValues({line}).empty()) {
            counters.push_back(line);
        }
    }
    return counters;
}

// Where the counters of `counters` lie: their bands and their own boxes, and what surrounds
// the boxes in the bands.
void rememberCounters(RegionMemory& memory, const QImage& crop,
                      const std::vector<OCRLine>& counters) {
    std::vector<RowBand> bands;
    memory.counterBoxes.clear();
    memory.counterLineBoxes.clear();
    for (const OCRLine& line : counters) {
        const double lineHeight = line.box.height * crop.height();
        bands.push_back(rowsOf(line.box, crop.height(), kCounterBandMargin * lineHeight));
        const QRect box = pixelsOf(line.box, crop.size(), kCounterBoxMargin * lineHeight,
                                   kCounterBandMargin * lineHeight);
        if (!box.isEmpty()) {
            memory.counterBoxes.push_back(box);
            memory.counterLineBoxes.push_back(line.box);
        }
    }
    memory.counterBands = merged(std::move(bands));
    memory.aroundCounterPixels =
            rowsFingerprintAround(crop, memory.counterBands, memory.counterBoxes);
}

void remember(RegionMemory& memory, const QImage& crop, quint64 pixels,
              const DeckReading& reading) {
    GlyphMemory glyphs = std::move(memory.glyphs);
    memory = RegionMemory{};
    memory.glyphs = std::move(glyphs);
    memory.valid = true;
    memory.pixels = pixels;
    memory.cropSize = crop.size();
    memory.observation = reading.observation;
    for (const OCRLine& line : reading.lines) {
        if (finiteBox(line.box) && mayBeMaster(line)) {
            memory.masterBoxes.push_back(line.box);
        }
    }
    rememberCounters(memory, crop, counterLines(reading.lines));
    if (!reading.observation.track) {
        return;
    }
    std::vector<RowBand> bands;
    for (const size_t position : linesShowing(reading.lines, *reading.observation.track)) {
        if (finiteBox(reading.lines[position].box)) {
            bands.push_back(rowsOf(reading.lines[position].box, crop.height(), kTrackBandMargin));
        }
    }
    memory.trackBands = merged(std::move(bands));
    if (!memory.trackBands.empty()) {
        memory.trackPixels = rowsFingerprint(crop, memory.trackBands);
    }
}

// The lines of some rectangles of the crop, each recognised alone (as one line when
// `oneLine`), with boxes normalised to the crop so that the reading order of the counters
// is the full reading's. Nothing when recognition fails.
std::optional<std::vector<OCRLine>> linesOf(const QImage& crop, const std::vector<QRect>& pieces,
                                            bool oneLine, TextRecognizer& recognizer,
                                            std::optional<ErrorValue>& failure) {
    std::vector<OCRLine> lines;
    const double cropWidth = crop.width();
    const double cropHeight = crop.height();
    for (const QRect& piece : pieces) {
        const QImage strip = crop.copy(piece);
        auto recognised = oneLine ? recognizer.recognizeLine(strip) : recognizer.recognize(strip);
        if (!recognised) {
            failure = recognised.error();
            return std::nullopt;
        }
        for (const TextObservation& observation : recognised.value()) {
            if (observation.candidates.empty()) {
                continue;
            }
            // Back to the crop's normalised coordinates, so that the reading order of the
            // counters is the full reading's.
            const PixelBox inPiece =
                    PixelBox::fromNormalised(observation.box, piece.width(), piece.height());
            const PixelBox inCrop{piece.left() + inPiece.left, piece.top() + inPiece.top,
                                  piece.left() + inPiece.right, piece.top() + inPiece.bottom};
            lines.push_back(OCRLine{observation.candidates.front().text,
                                    observation.candidates.front().confidence,
                                    inCrop.normalised(cropWidth, cropHeight)});
        }
    }
    return lines;
}

// The counter boxes' lines: from the glyphs read before where every glyph of a box is known,
// else recognised as one line. What the recogniser read goes to `toLearn`, for the glyph
// memory once the reading is accepted. Nothing when recognition fails.
std::optional<std::vector<OCRLine>> linesOfBoxes(const QImage& crop, const RegionMemory& memory,
                                                 TextRecognizer& recognizer,
                                                 std::optional<ErrorValue>& failure,
                                                 std::vector<std::pair<QImage, QString>>& toLearn) {
    std::vector<OCRLine> lines;
    for (size_t i = 0; i < memory.counterBoxes.size(); ++i) {
        const QRect& box = memory.counterBoxes[i];
        const Rect& line = memory.counterLineBoxes[i];
        const QImage pixels = crop.copy(box);
        if (const std::optional<QString> text = memory.glyphs.read(pixels)) {
            lines.push_back(OCRLine{*text, 1.0, line});
            continue;
        }
        std::optional<std::vector<OCRLine>> read = linesOf(crop, {box}, true, recognizer, failure);
        if (!read) {
            return std::nullopt;
        }
        for (OCRLine& each : *read) {
            each.box.y = line.y;
            each.box.height = line.height;
        }
        QStringList texts;
        for (const OCRLine& line : *read) {
            texts << line.text;
        }
        toLearn.emplace_back(pixels, texts.join(QLatin1Char(' ')));
        lines.insert(lines.end(), read->begin(), read->end());
    }
    return lines;
}

std::vector<QRect> fullWidth(const std::vector<RowBand>& bands, int width) {
    std::vector<QRect> strips;
    for (const RowBand& band : bands) {
        strips.emplace_back(0, band.first, width, band.second - band.first);
    }
    return strips;
}

}  // namespace

Result<DeckObservation> readChangedPixels(const QImage& image, const Rect& region,
                                          const CatalogMatcher& matcher, bool allowMaster,
                                          TextRecognizer& recognizer, RegionMemory& memory,
                                          ReadingPath* path) {
    const auto took = [&](ReadingPath taken) {
        if (path) {
            *path = taken;
        }
    };
    // Most ticks only compare the region's pixels: no copy of them.
    const Result<QImage> cropped = regionView(image, region);
    if (!cropped) {
        memory = RegionMemory{};
        return cropped.error();
    }
    const QImage& crop = cropped.value();
    const quint64 pixels = rowsFingerprint(crop, {{0, crop.height()}});
    const bool comparable = memory.valid && memory.cropSize == crop.size();

    if (comparable && memory.pixels == pixels) {
        took(ReadingPath::unchanged);
        DeckObservation observation = memory.observation;
        observation.master = masterShown(crop, memory.masterBoxes, allowMaster);
        return observation;
    }

    if (comparable && memory.observation.track && !memory.trackBands.empty() &&
        !memory.counterBands.empty() &&
        rowsFingerprint(crop, memory.trackBands) == memory.trackPixels) {
        const bool boxesHold =
                !memory.counterBoxes.empty() &&
                rowsFingerprintAround(crop, memory.counterBands, memory.counterBoxes) ==
                        memory.aroundCounterPixels;
        // Each counter in its own box while nothing moved around them, else the bands whole.
        for (const ReadingPath counterPath :
             {ReadingPath::counterBoxes, ReadingPath::countersOnly}) {
            const bool inBoxes = counterPath == ReadingPath::counterBoxes;
            if (inBoxes && !boxesHold) {
                continue;
            }
            std::optional<ErrorValue> failure;
            std::vector<std::pair<QImage, QString>> toLearn;
            const std::optional<std::vector<OCRLine>> lines =
                    inBoxes ? linesOfBoxes(crop, memory, recognizer, failure, toLearn)
                            : linesOf(crop, fullWidth(memory.counterBands, crop.width()), false,
                                      recognizer, failure);
            if (failure) {
                memory = RegionMemory{};
                return *failure;
            }
            // Pieces that read a different number of counters are read again more widely.
            const std::vector<double> clocks = clockValues(*lines);
            if (clocks.size() == memory.observation.clocks.size()) {
                took(inBoxes && toLearn.empty() ? ReadingPath::counterGlyphs : counterPath);
                for (const auto& [box, text] : toLearn) {
                    memory.glyphs.learn(box, text);
                }
                if (!inBoxes) {
                    rememberCounters(memory, crop, counterLines(*lines));
                }
                memory.pixels = pixels;
                memory.observation.clocks = clocks;
                memory.observation.master = masterShown(crop, memory.masterBoxes, allowMaster);
                return memory.observation;
            }
        }
    }

    took(ReadingPath::full);
    Result<DeckReading> reading = readCrop(crop, matcher, allowMaster, recognizer);
    if (!reading) {
        memory = RegionMemory{};
        return reading.error();
    }
    remember(memory, crop, pixels, reading.value());
    return reading.value().observation;
}

void FrameReadingMemory::prepare(const ReadingContext& context) {
    const std::lock_guard lock(mutex_);
    if (context_ && *context_ == context) {
        return;
    }
    context_ = context;
    regions_.assign(context.regions.size(), RegionMemory{});
    paths_.assign(context.regions.size(), ReadingPath::full);
}

void FrameReadingMemory::clear() {
    const std::lock_guard lock(mutex_);
    context_.reset();
    regions_.clear();
    paths_.clear();
}

int FrameReadingMemory::recognisedRegions() const {
    return static_cast<int>(std::count_if(paths_.begin(), paths_.end(), [](ReadingPath path) {
        return path != ReadingPath::unchanged && path != ReadingPath::counterGlyphs;
    }));
}

}  // namespace zix
