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

// Words that some skins write before an artist ("by Daft Punk"); the text after it is a
// further candidate.
constexpr QLatin1StringView presentationPrefix("by ");

QString joined(const QString& first, const QString& second) {
    QString text(first.size() + 1 + second.size(), Qt::Uninitialized);
    QChar* write = std::copy(first.begin(), first.end(), text.data());
    *write++ = space;
    std::copy(second.begin(), second.end(), write);
    return text;
}

struct VisibleText {
    QString text;
    bool cut = false;
};

// The normalised texts of the lines that take part, in their given order.
std::vector<VisibleText> visibleTexts(const std::vector<OCRLine>& lines) {
    std::vector<VisibleText> texts;
    texts.reserve(lines.size());
    for (const OCRLine& line : lines) {
        if (!takesPart(line)) {
            continue;
        }
        QString text = musicText(line.text);
        if (!text.isEmpty()) {
            texts.push_back({std::move(text), line.cut});
        }
    }
    return texts;
}

// The text, the text before each presentation suffix that ends it and the text after a
// presentation prefix that begins it.
template <typename Take>
void eachReading(const QString& text, Take&& take) {
    take(text);
    for (QLatin1StringView suffix : presentationSuffixes) {
        const qsizetype end = text.size() - suffix.size() - 1;
        if (end > 0 && text.endsWith(suffix) && text.at(end) == space) {
            take(text.left(end));
        }
    }
    if (text.size() > presentationPrefix.size() && text.startsWith(presentationPrefix)) {
        take(text.mid(presentationPrefix.size()));
    }
}

// Every candidate text, and those that owe nothing to a line that may be cut.
struct Candidates {
    QSet<QString> all;
    QSet<QString> whole;

    void insert(const QString& text, bool cut) {
        all.insert(text);
        if (!cut) {
            whole.insert(text);
        }
    }
};

Candidates candidateKeys(const std::vector<VisibleText>& texts) {
    Candidates candidates;
    candidates.all.reserve(static_cast<qsizetype>(texts.size() * 3));
    for (const auto& [text, cut] : texts) {
        eachReading(text,
                    [&, cut = cut](const QString& reading) { candidates.insert(reading, cut); });
    }
    for (std::size_t i = 1; i < texts.size(); ++i) {
        candidates.insert(joined(texts[i - 1].text, texts[i].text),
                          texts[i - 1].cut || texts[i].cut);
    }
    return candidates;
}

bool shownIn(const CatalogMatcher::Entry& entry, const QSet<QString>& candidates) {
    return (candidates.contains(entry.title) && candidates.contains(entry.artist)) ||
           candidates.contains(joined(entry.title, entry.artist)) ||
           candidates.contains(joined(entry.artist, entry.title));
}

// A title that another title by the same artist begins or ends with counts only when no
// cut line is needed to show it: cut, the longer title would read as the shorter one.
bool shown(const CatalogMatcher::Entry& entry, const Candidates& candidates) {
    return shownIn(entry, candidates.all) &&
           (!entry.shorterThanAnotherTitle || shownIn(entry, candidates.whole));
}

// Whether each of the texts begins another, longer one of the list.
std::vector<bool> beginsAnother(const std::vector<QString>& texts) {
    std::vector<std::size_t> order(texts.size());
    for (std::size_t i = 0; i < order.size(); ++i) {
        order[i] = i;
    }
    std::sort(order.begin(), order.end(),
              [&](std::size_t a, std::size_t b) { return texts[a] < texts[b]; });
    // Sorted, every text that begins with t follows t directly (after its equals).
    std::vector<bool> begins(texts.size(), false);
    std::size_t next = 0;
    for (std::size_t i = 0; i < order.size(); ++i) {
        const QString& text = texts[order[i]];
        next = std::max(next, i + 1);
        while (next < order.size() && texts[order[next]] == text) {
            ++next;
        }
        begins[order[i]] = next < order.size() && texts[order[next]].startsWith(text);
    }
    return begins;
}

QString reversed(const QString& text) {
    QString reverse(text);
    std::reverse(reverse.begin(), reverse.end());
    return reverse;
}

void markShorterTitles(std::vector<CatalogMatcher::Entry>& entries) {
    QHash<QString, std::vector<std::size_t>> byArtist;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        byArtist[entries[i].artist].push_back(i);
    }
    for (const std::vector<std::size_t>& group : std::as_const(byArtist)) {
        if (group.size() < 2) {
            continue;
        }
        std::vector<QString> titles;
        std::vector<QString> backwards;
        for (std::size_t index : group) {
            titles.push_back(entries[index].title);
            backwards.push_back(reversed(entries[index].title));
        }
        const std::vector<bool> begins = beginsAnother(titles);
        const std::vector<bool> ends = beginsAnother(backwards);
        for (std::size_t k = 0; k < group.size(); ++k) {
            entries[group[k]].shorterThanAnotherTitle = begins[k] || ends[k];
        }
    }
}

}  // namespace

CatalogMatcher::CatalogMatcher(const std::vector<CatalogTrack>& catalog) {
    std::vector<Entry> entries;
    entries.reserve(catalog.size());
    for (const CatalogTrack& track : catalog) {
        Entry entry{track, musicText(track.title), musicText(track.artist)};
        if (!entry.title.isEmpty() && !entry.artist.isEmpty()) {
            entries.push_back(std::move(entry));
        }
    }
    markShorterTitles(entries);
    auto index = std::make_shared<Index>();
    index->entries.reserve(entries.size());
    index->postings.reserve(entries.size() * 3);
    index->chains.reserve(static_cast<qsizetype>(entries.size() * 3));
    for (Entry& entry : entries) {
        const auto position = static_cast<quint32>(index->entries.size());
        QString titleArtist = joined(entry.title, entry.artist);
        QString artistTitle = joined(entry.artist, entry.title);
        // A title equal to its artist gives one combined key: file the entry once under it.
        const bool twoCombined = titleArtist != artistTitle;
        index->file(entry.title, position);
        if (twoCombined) {
            index->file(std::move(artistTitle), position);
        }
        index->file(std::move(titleArtist), position);
        index->entries.push_back(std::move(entry));
    }
    index_ = std::move(index);
}

void CatalogMatcher::Index::file(QString text, quint32 entry) {
    const auto posting = static_cast<quint32>(postings.size());
    postings.push_back(Posting{entry, noPosting});
    const auto chain = chains.find(text);
    if (chain == chains.end()) {
        chains.insert(std::move(text), Chain{posting, posting});
        return;
    }
    postings[chain->last].next = posting;
    chain->last = posting;
}

std::vector<CatalogMatcher::Entry> CatalogMatcher::entriesUnder(const QString& text) const {
    std::vector<Entry> found;
    forEachUnder(text, [&](const Entry& entry) {
        found.push_back(entry);
        return true;
    });
    return found;
}

std::optional<CatalogTrack> matchingTrack(const std::vector<OCRLine>& lines,
                                          const CatalogMatcher& matcher) {
    const std::vector<VisibleText> texts = visibleTexts(lines);
    if (texts.empty() || matcher.isEmpty()) {
        return std::nullopt;
    }
    const Candidates candidates = candidateKeys(texts);
    const CatalogTrack* found = nullptr;
    bool ambiguous = false;
    for (const QString& key : candidates.all) {
        matcher.forEachUnder(key, [&](const CatalogMatcher::Entry& entry) {
            if (found != nullptr && found->id == entry.track.id) {
                return true;
            }
            if (!shown(entry, candidates)) {
                return true;
            }
            if (found != nullptr) {
                ambiguous = true;  // two distinct tracks on one region
                return false;
            }
            found = &entry.track;
            return true;
        });
        if (ambiguous) {
            return std::nullopt;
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

std::vector<size_t> linesShowing(const std::vector<OCRLine>& lines, const CatalogTrack& track) {
    const QString title = musicText(track.title);
    const QString artist = musicText(track.artist);
    if (title.isEmpty() || artist.isEmpty()) {
        return {};
    }
    const QSet<QString> keys{title, artist, joined(title, artist), joined(artist, title)};
    // The lines taking part, with their texts, in the given order.
    std::vector<std::pair<size_t, QString>> visible;
    for (size_t position = 0; position < lines.size(); ++position) {
        if (!takesPart(lines[position])) {
            continue;
        }
        QString text = musicText(lines[position].text);
        if (!text.isEmpty()) {
            visible.emplace_back(position, std::move(text));
        }
    }
    std::vector<bool> showing(visible.size(), false);
    for (size_t i = 0; i < visible.size(); ++i) {
        eachReading(visible[i].second, [&](const QString& reading) {
            showing[i] = showing[i] || keys.contains(reading);
        });
        if (i > 0 && keys.contains(joined(visible[i - 1].second, visible[i].second))) {
            showing[i - 1] = true;
            showing[i] = true;
        }
    }
    std::vector<size_t> positions;
    for (size_t i = 0; i < visible.size(); ++i) {
        if (showing[i]) {
            positions.push_back(visible[i].first);
        }
    }
    return positions;
}

}  // namespace zix
