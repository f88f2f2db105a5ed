#include "core/catalog_matcher.h"

#include "core/line_filter.h"
#include "core/music_text.h"

#include <QSet>

#include <algorithm>
#include <array>

namespace zix {
namespace {

const QLatin1Char space(' ');

// Words that video and lyric sites append to a title; each one that ends a line gives the
// text before it as a further candidate.
constexpr std::array<QLatin1StringView, 7> presentationSuffixes = {
        QLatin1StringView("lyrics"),          QLatin1StringView("lyric video"),
        QLatin1StringView("official lyrics"), QLatin1StringView("official lyric video"),
        QLatin1StringView("official audio"),  QLatin1StringView("official video"),
        QLatin1StringView("visualizer"),
};

QString joined(const QString& first, const QString& second) {
    QString text(first.size() + 1 + second.size(), Qt::Uninitialized);
    QChar* write = std::copy(first.begin(), first.end(), text.data());
    *write++ = space;
    std::copy(second.begin(), second.end(), write);
    return text;
}

// The normalised texts of the lines that take part, in their given order.
std::vector<QString> visibleTexts(const std::vector<OCRLine>& lines) {
    std::vector<QString> texts;
    texts.reserve(lines.size());
    for (const OCRLine& line : lines) {
        if (!takesPart(line)) {
            continue;
        }
        QString text = musicText(line.text);
        if (!text.isEmpty()) {
            texts.push_back(std::move(text));
        }
    }
    return texts;
}

QSet<QString> candidateKeys(const std::vector<QString>& texts) {
    QSet<QString> candidates;
    candidates.reserve(static_cast<qsizetype>(texts.size() * 3));
    for (const QString& text : texts) {
        candidates.insert(text);
        for (QLatin1StringView suffix : presentationSuffixes) {
            const qsizetype cut = text.size() - suffix.size() - 1;
            if (cut > 0 && text.endsWith(suffix) && text.at(cut) == space) {
                candidates.insert(text.left(cut));
            }
        }
    }
    for (std::size_t i = 1; i < texts.size(); ++i) {
        candidates.insert(joined(texts[i - 1], texts[i]));
    }
    return candidates;
}

bool shown(const CatalogMatcher::Entry& entry, const QSet<QString>& candidates) {
    return (candidates.contains(entry.title) && candidates.contains(entry.artist)) ||
           candidates.contains(joined(entry.title, entry.artist)) ||
           candidates.contains(joined(entry.artist, entry.title));
}

}  // namespace

CatalogMatcher::CatalogMatcher(const std::vector<CatalogTrack>& catalog) {
    byVisible_.reserve(static_cast<qsizetype>(catalog.size() * 3));
    for (const CatalogTrack& track : catalog) {
        Entry entry{track, musicText(track.title), musicText(track.artist)};
        if (entry.title.isEmpty() || entry.artist.isEmpty()) {
            continue;
        }
        QString titleArtist = joined(entry.title, entry.artist);
        QString artistTitle = joined(entry.artist, entry.title);
        // A title equal to its artist gives one combined key: file the entry once under it.
        const bool twoCombined = titleArtist != artistTitle;
        byVisible_[entry.title].push_back(entry);
        if (twoCombined) {
            byVisible_[std::move(artistTitle)].push_back(entry);
        }
        byVisible_[std::move(titleArtist)].push_back(std::move(entry));
    }
}

std::optional<CatalogTrack> matchingTrack(const std::vector<OCRLine>& lines,
                                          const CatalogMatcher& matcher) {
    const std::vector<QString> texts = visibleTexts(lines);
    if (texts.empty() || matcher.byVisible().isEmpty()) {
        return std::nullopt;
    }
    const QSet<QString> candidates = candidateKeys(texts);
    const CatalogTrack* found = nullptr;
    for (const QString& key : candidates) {
        const auto list = matcher.byVisible().constFind(key);
        if (list == matcher.byVisible().constEnd()) {
            continue;
        }
        for (const CatalogMatcher::Entry& entry : *list) {
            if (found != nullptr && found->id == entry.track.id) {
                continue;
            }
            if (!shown(entry, candidates)) {
                continue;
            }
            if (found != nullptr) {
                return std::nullopt;  // two distinct tracks on one region
            }
            found = &entry.track;
        }
    }
    if (found == nullptr) {
        return std::nullopt;
    }
    return *found;
}

std::optional<CatalogTrack> matchingTrack(const std::vector<OCRLine>& lines,
                                          const std::vector<CatalogTrack>& catalog) {
    return matchingTrack(lines, CatalogMatcher(catalog));
}

}  // namespace zix
