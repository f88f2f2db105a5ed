#include "capture/reading/changed_pixels_reading.h"

#include "capture/reading/master_indicator.h"
#include "capture/reading/pixel_fingerprint.h"
#include "core/clock_reading.h"
#include "core/pixel_box.h"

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

void remember(RegionMemory& memory, const QImage& crop, quint64 pixels,
              const DeckReading& reading) {
    memory = RegionMemory{};
    memory.valid = true;
    memory.pixels = pixels;
    memory.cropSize = crop.size();
    memory.observation = reading.observation;
    std::vector<RowBand> counters;
    for (const OCRLine& line : reading.lines) {
        if (!finiteBox(line.box)) {
            continue;
        }
        if (mayBeMaster(line)) {
            memory.masterBoxes.push_back(line.box);
        }
        if (!clockValues({line}).empty()) {
            const double lineHeight = line.box.height * crop.height();
            counters.push_back(rowsOf(line.box, crop.height(), kCounterBandMargin * lineHeight));
        }
    }
    memory.counterBands = merged(std::move(counters));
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

// The counters of the crop, read from its counter bands alone; nothing when a band fails
// to give what the full reading gave.
std::optional<std::vector<double>> countersFromBands(const QImage& crop,
                                                     const std::vector<RowBand>& bands,
                                                     TextRecognizer& recognizer,
                                                     std::optional<ErrorValue>& failure) {
    std::vector<OCRLine> lines;
    const double cropHeight = crop.height();
    for (const RowBand& band : bands) {
        const int bandHeight = band.second - band.first;
        const QImage strip = crop.copy(0, band.first, crop.width(), bandHeight);
        auto recognised = recognizer.recognize(strip);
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
            const PixelBox inBand = PixelBox::fromNormalised(observation.box, 1, bandHeight);
            const PixelBox inCrop{inBand.left, band.first + inBand.top, inBand.right,
                                  band.first + inBand.bottom};
            lines.push_back(OCRLine{observation.candidates.front().text,
                                    observation.candidates.front().confidence,
                                    inCrop.normalised(1, cropHeight)});
        }
    }
    return clockValues(lines);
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
        std::optional<ErrorValue> failure;
        const std::optional<std::vector<double>> clocks =
                countersFromBands(crop, memory.counterBands, recognizer, failure);
        if (failure) {
            memory = RegionMemory{};
            return *failure;
        }
        // A band that reads a different number of counters is read again as a whole.
        if (clocks && clocks->size() == memory.observation.clocks.size()) {
            took(ReadingPath::countersOnly);
            memory.pixels = pixels;
            memory.observation.clocks = *clocks;
            memory.observation.master = masterShown(crop, memory.masterBoxes, allowMaster);
            return memory.observation;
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
        return path != ReadingPath::unchanged;
    }));
}

}  // namespace zix
