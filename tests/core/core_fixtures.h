/*
 * Builds inputs for the core tests. It makes single OCR lines with a default confidence of 0.99
 * and an empty box, and lists of lines that share one confidence. It also makes catalog tracks
 * from literal strings, and numbered catalogs of any size for tests that need many entries.
 */
#pragma once

#include "core/catalog_track.h"
#include "core/ocr_line.h"

#include <QString>

#include <vector>

namespace zix::testing_fixtures {

inline OCRLine line(const QString& text, float confidence = 0.99f, Rect box = {}) {
    return OCRLine{text, confidence, box};
}

// Only the text differs between the lines: every one gets the same confidence and a default box.
inline std::vector<OCRLine> lines(std::initializer_list<QString> texts, float confidence = 0.99f) {
    std::vector<OCRLine> result;
    for (const QString& text : texts) {
        result.push_back(line(text, confidence));
    }
    return result;
}

// The id is read as Latin-1 and the title and artist as UTF-16, so tests can write accented names
// as u"" literals.
inline CatalogTrack track(const char* id, const char16_t* title, const char16_t* artist) {
    return CatalogTrack{QString::fromLatin1(id), QString::fromUtf16(title),
                        QString::fromUtf16(artist)};
}

// Titles and artists as "Title i" and "Artist i", ids as the decimal i, i from 1 to count.
inline std::vector<CatalogTrack> generatedCatalog(int count) {
    std::vector<CatalogTrack> catalog;
    // With a count of 0 the loop never runs and the catalog comes back empty.
    catalog.reserve(static_cast<std::size_t>(count));
    for (int i = 1; i <= count; ++i) {
        const QString n = QString::number(i);
        catalog.push_back({n, QStringLiteral("Title ") + n, QStringLiteral("Artist ") + n});
    }
    return catalog;
}

}  // namespace zix::testing_fixtures
