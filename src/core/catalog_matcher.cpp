#include "core/catalog_matcher.h"

#include "core/deck_numbers.h"
#include "core/line_filter.h"
#include "core/music_text.h"
#include "core/pixel_box.h"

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
    bool cutStart = false;
    bool cutEnd = false;
    DeckNumber number = DeckNumber::none;
    Rect box;
};

// How texts are compared: as musicText gives them, or with apostrophes dropped.
enum class Form { plain, elided };

QString normalised(const QString& text, Form form) {
    return form == Form::plain ? musicText(text) : elidedMusicText(text);
}

// The normalised texts of the lines that take part, in their given order.
std::vector<VisibleText> visibleTexts(const std::vector<OCRLine>& lines, Form form) {
    std::vector<VisibleText> texts;
    texts.reserve(lines.size());
    for (const OCRLine& line : lines) {
        if (!takesPart(line)) {
            continue;
        }
        QString text = normalised(line.text, form);
        if (!text.isEmpty()) {
            texts.push_back(
                    {std::move(text), line.cutStart, line.cutEnd, deckNumber(line.text), line.box});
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

// How much of a candidate owes nothing to a line that may be cut.
enum Trust : std::size_t { anyCut, wholeStart, wholeEnd, whole, trustLevels };

// How a text was seen, at each level of trust.
struct Appearance {
    // Single lines that show it: a self-titled track needs its name twice.
    std::array<quint8, trustLevels> lines{};
    // Shown by a line or a pair of lines that may play any part.
    std::array<bool, trustLevels> free{};
    // Shown only by a number over the line under it: a title standing over its artist.
    std::array<bool, trustLevels> titleOverArtist{};
};

enum class Role { line, pair, titleOverArtist };

// Every candidate text and how it was seen.
struct Candidates {
    QHash<QString, Appearance> texts;

    void insert(const QString& text, bool cutStart, bool cutEnd, Role role) {
        Appearance& seen = texts[text];
        const bool trusted[trustLevels] = {true, !cutStart, !cutEnd, !cutStart && !cutEnd};
        for (std::size_t level = 0; level < trustLevels; ++level) {
            if (!trusted[level]) {
                continue;
            }
            if (role == Role::titleOverArtist) {
                seen.titleOverArtist[level] = true;
                continue;
            }
            seen.free[level] = true;
            if (role == Role::line && seen.lines[level] < 255) {
                ++seen.lines[level];
            }
        }
    }

    const Appearance* find(const QString& text) const {
        const auto found = texts.constFind(text);
        return found == texts.constEnd() ? nullptr : &found.value();
    }
    bool free(const QString& text, Trust level) const {
        const Appearance* seen = find(text);
        return seen != nullptr && seen->free[level];
    }
    bool any(const QString& text, Trust level) const {
        const Appearance* seen = find(text);
        return seen != nullptr && (seen->free[level] || seen->titleOverArtist[level]);
    }
    int lines(const QString& text, Trust level) const {
        const Appearance* seen = find(text);
        return seen == nullptr ? 0 : seen->lines[level];
    }
};

// Whether the upper line stands over the lower one, as a title over its artist: on another
// row, above it, and across the same columns.
bool standsOver(const Rect& upper, const Rect& lower) {
    const PixelBox top = PixelBox::fromNormalised(upper, 1, 1);
    const PixelBox bottom = PixelBox::fromNormalised(lower, 1, 1);
    return top.isFinite() && bottom.isFinite() && top.height() > 0 && bottom.height() > 0 &&
           !sameRow(top, bottom) && top.top < bottom.top && horizontalGap(top, bottom) <= 0;
}

Candidates candidateKeys(const std::vector<VisibleText>& texts) {
    Candidates candidates;
    candidates.texts.reserve(static_cast<qsizetype>(texts.size() * 3));
    for (const VisibleText& visible : texts) {
        // A deck's own numbers stand for nothing alone; a number that is a title does so
        // only over its artist, below.
        if (visible.number != DeckNumber::none) {
            continue;
        }
        eachReading(visible.text, [&](const QString& reading) {
            candidates.insert(reading, visible.cutStart, visible.cutEnd, Role::line);
        });
    }
    // Two lines joined: a cut anywhere in either may be inside the joined text.
    for (std::size_t i = 1; i < texts.size(); ++i) {
        const VisibleText& first = texts[i - 1];
        const VisibleText& second = texts[i];
        if (first.number == DeckNumber::deckOnly || second.number == DeckNumber::deckOnly) {
            continue;
        }
        Role role = Role::pair;
        if (first.number == DeckNumber::titleLike || second.number == DeckNumber::titleLike) {
            if (!standsOver(first.box, second.box)) {
                continue;
            }
            role = Role::titleOverArtist;
        }
        const bool cut = first.cutStart || first.cutEnd || second.cutStart || second.cutEnd;
        candidates.insert(joined(first.text, second.text), cut, cut, role);
    }
    return candidates;
}

bool shownIn(const QString& title, const QString& artist, const Candidates& candidates,
             Trust level) {
    if (title == artist) {
        // A self-titled track: its name once is as much its artist's as its own, so it
        // shows only where the name is written twice.
        return candidates.lines(title, level) >= 2 || candidates.any(joined(title, title), level);
    }
    return (candidates.free(title, level) && candidates.free(artist, level)) ||
           candidates.any(joined(title, artist), level) ||
           candidates.free(joined(artist, title), level);
}

// The candidates that may show the entry: a title that another title by the same artist
// begins with needs lines whose end is whole (cut there, the longer title would read as
// the shorter one), one that another ends with lines whose start is whole.
Trust trustFor(const CatalogMatcher::Entry& entry) {
    if (entry.beginsAnotherTitle && entry.endsAnotherTitle) {
        return whole;
    }
    if (entry.beginsAnotherTitle) {
        return wholeEnd;
    }
    if (entry.endsAnotherTitle) {
        return wholeStart;
    }
    return anyCut;
}

bool shown(const CatalogMatcher::Entry& entry, const Candidates& candidates, Form form) {
    if (form == Form::elided && entry.elidedTwin) {
        return false;
    }
    const QString& title = form == Form::plain ? entry.title : entry.elidedTitle;
    const QString& artist = form == Form::plain ? entry.artist : entry.elidedArtist;
    return shownIn(title, artist, candidates, trustFor(entry));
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

using ArtistGroups = QHash<QString, std::vector<std::size_t>>;

// Marks the titles of one artist's entries that begin or end another of them, in the form.
void markShorterIn(std::vector<CatalogMatcher::Entry>& entries,
                   const std::vector<std::size_t>& group, Form form) {
    if (group.size() < 2) {
        return;
    }
    std::vector<QString> titles;
    std::vector<QString> backwards;
    for (std::size_t index : group) {
        const CatalogMatcher::Entry& entry = entries[index];
        titles.push_back(form == Form::plain ? entry.title : entry.elidedTitle);
        backwards.push_back(reversed(titles.back()));
    }
    const std::vector<bool> begins = beginsAnother(titles);
    const std::vector<bool> ends = beginsAnother(backwards);
    for (std::size_t k = 0; k < group.size(); ++k) {
        entries[group[k]].beginsAnotherTitle = entries[group[k]].beginsAnotherTitle || begins[k];
        entries[group[k]].endsAnotherTitle = entries[group[k]].endsAnotherTitle || ends[k];
    }
}

// Without apostrophes, one artist's entries are those filed under the artist's text as it
// is (none to drop) and those whose artist loses an apostrophe. Only artists with an entry
// that elides are grouped again: for the others both forms are the same.
ArtistGroups elidedArtistGroups(const std::vector<CatalogMatcher::Entry>& entries,
                                const ArtistGroups& byArtist) {
    ArtistGroups groups;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const CatalogMatcher::Entry& entry = entries[i];
        if (!entry.elides()) {
            continue;
        }
        auto group = groups.find(entry.elidedArtist);
        if (group == groups.end()) {
            group = groups.insert(entry.elidedArtist, {});
            for (std::size_t same : byArtist.value(entry.elidedArtist)) {
                if (entries[same].elidedArtist == entry.elidedArtist) {
                    group->push_back(same);
                }
            }
        }
        if (entry.elidedArtist != entry.artist) {
            group->push_back(i);
        }
    }
    return groups;
}

void markShorterTitles(std::vector<CatalogMatcher::Entry>& entries) {
    ArtistGroups byArtist;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        byArtist[entries[i].artist].push_back(i);
    }
    for (const std::vector<std::size_t>& group : std::as_const(byArtist)) {
        markShorterIn(entries, group, Form::plain);
    }
    const ArtistGroups elidedGroups = elidedArtistGroups(entries, byArtist);
    for (const std::vector<std::size_t>& group : elidedGroups) {
        markShorterIn(entries, group, Form::elided);
    }
}

}  // namespace

CatalogMatcher::CatalogMatcher(const std::vector<CatalogTrack>& catalog) {
    std::vector<Entry> entries;
    entries.reserve(catalog.size());
    for (const CatalogTrack& track : catalog) {
        MusicTextForms title = musicTextForms(track.title);
        MusicTextForms artist = musicTextForms(track.artist);
        if (title.plain.isEmpty() || artist.plain.isEmpty()) {
            continue;
        }
        Entry entry;
        entry.track = track;
        entry.title = std::move(title.plain);
        entry.artist = std::move(artist.plain);
        entry.elidedTitle = std::move(title.elided);
        entry.elidedArtist = std::move(artist.elided);
        // Nothing but apostrophes: the track is found by its plain texts alone.
        if (entry.elidedTitle.isEmpty() || entry.elidedArtist.isEmpty()) {
            entry.elidedTitle = entry.title;
            entry.elidedArtist = entry.artist;
        }
        entries.push_back(std::move(entry));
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
        index->file(index->chains, entry.title, position);
        if (twoCombined) {
            index->file(index->chains, std::move(artistTitle), position);
        }
        index->file(index->chains, std::move(titleArtist), position);
        if (entry.elides()) {
            QString elidedTitleArtist = joined(entry.elidedTitle, entry.elidedArtist);
            QString elidedArtistTitle = joined(entry.elidedArtist, entry.elidedTitle);
            index->file(index->elidedChains, entry.elidedTitle, position);
            if (elidedTitleArtist != elidedArtistTitle) {
                index->file(index->elidedChains, std::move(elidedArtistTitle), position);
            }
            index->file(index->elidedChains, std::move(elidedTitleArtist), position);
        }
        index->entries.push_back(std::move(entry));
    }
    markElidedTwins(*index);
    index_ = std::move(index);
}

void CatalogMatcher::markElidedTwins(Index& index) {
    std::vector<quint32> twins;
    for (quint32 position = 0; position < index.entries.size(); ++position) {
        const Entry& entry = index.entries[position];
        if (!entry.elides()) {
            continue;
        }
        const QString text = joined(entry.elidedTitle, entry.elidedArtist);
        forEachElidedIn(index, text, [&](const Entry& other) {
            if (other.track.id != entry.track.id && other.elidedTitle == entry.elidedTitle &&
                other.elidedArtist == entry.elidedArtist) {
                twins.push_back(position);
                twins.push_back(static_cast<quint32>(&other - index.entries.data()));
            }
            return true;
        });
    }
    for (quint32 position : twins) {
        index.entries[position].elidedTwin = true;
    }
}

void CatalogMatcher::Index::file(QHash<QString, Chain>& into, QString text, quint32 entry) {
    const auto posting = static_cast<quint32>(postings.size());
    postings.push_back(Posting{entry, noPosting});
    const auto chain = into.find(text);
    if (chain == into.end()) {
        into.insert(std::move(text), Chain{posting, posting});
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

namespace {

struct Found {
    const CatalogTrack* track = nullptr;
    bool ambiguous = false;  // two distinct tracks on one region
};

Found trackShown(const std::vector<OCRLine>& lines, const CatalogMatcher& matcher, Form form) {
    const std::vector<VisibleText> texts = visibleTexts(lines, form);
    if (texts.empty()) {
        return {};
    }
    const Candidates candidates = candidateKeys(texts);
    Found found;
    const auto visit = [&](const CatalogMatcher::Entry& entry) {
        if (found.track != nullptr && found.track->id == entry.track.id) {
            return true;
        }
        if (!shown(entry, candidates, form)) {
            return true;
        }
        if (found.track != nullptr) {
            found.ambiguous = true;
            return false;
        }
        found.track = &entry.track;
        return true;
    };
    for (auto key = candidates.texts.keyBegin(); key != candidates.texts.keyEnd(); ++key) {
        if (form == Form::plain) {
            matcher.forEachUnder(*key, visit);
        } else {
            matcher.forEachElidedUnder(*key, visit);
        }
        if (found.ambiguous) {
            return {nullptr, true};
        }
    }
    return found;
}

bool anyApostrophe(const std::vector<OCRLine>& lines) {
    return std::any_of(lines.begin(), lines.end(),
                       [](const OCRLine& line) { return holdsApostrophe(line.text); });
}

}  // namespace

std::optional<CatalogTrack> matchingTrack(const std::vector<OCRLine>& lines,
                                          const CatalogMatcher& matcher) {
    return matchOutcome(lines, matcher).track;
}

MatchOutcome matchOutcome(const std::vector<OCRLine>& lines, const CatalogMatcher& matcher) {
    if (matcher.isEmpty()) {
        return {};
    }
    Found found = trackShown(lines, matcher, Form::plain);
    // Without an apostrophe on either side both forms are the same.
    if (found.track == nullptr && !found.ambiguous &&
        (matcher.hasElisions() || anyApostrophe(lines))) {
        found = trackShown(lines, matcher, Form::elided);
    }
    if (found.ambiguous) {
        return {std::nullopt, true};
    }
    if (found.track == nullptr) {
        return {};
    }
    return {*found.track, false};
}

std::optional<CatalogTrack> matchingTrack(const std::vector<OCRLine>& lines,
                                          const std::vector<CatalogTrack>& catalog) {
    return matchingTrack(lines, CatalogMatcher(catalog));
}

namespace {

// Marks the lines that show the track's title, artist or both in the form.
void markLinesShowing(const std::vector<OCRLine>& lines, const CatalogTrack& track, Form form,
                      std::vector<bool>& showing) {
    const QString title = normalised(track.title, form);
    const QString artist = normalised(track.artist, form);
    if (title.isEmpty() || artist.isEmpty()) {
        return;
    }
    const QSet<QString> keys{title, artist, joined(title, artist), joined(artist, title)};
    // The lines taking part, with their texts, in the given order.
    std::vector<std::pair<size_t, QString>> visible;
    for (size_t position = 0; position < lines.size(); ++position) {
        // A deck's own numbers show no track, whatever they read as.
        if (!takesPart(lines[position]) ||
            deckNumber(lines[position].text) == DeckNumber::deckOnly) {
            continue;
        }
        QString text = normalised(lines[position].text, form);
        if (!text.isEmpty()) {
            visible.emplace_back(position, std::move(text));
        }
    }
    for (size_t i = 0; i < visible.size(); ++i) {
        eachReading(visible[i].second, [&](const QString& reading) {
            if (keys.contains(reading)) {
                showing[visible[i].first] = true;
            }
        });
        if (i > 0 && keys.contains(joined(visible[i - 1].second, visible[i].second))) {
            showing[visible[i - 1].first] = true;
            showing[visible[i].first] = true;
        }
    }
}

}  // namespace

std::vector<size_t> linesShowing(const std::vector<OCRLine>& lines, const CatalogTrack& track) {
    if (musicText(track.title).isEmpty() || musicText(track.artist).isEmpty()) {
        return {};
    }
    std::vector<bool> showing(lines.size(), false);
    markLinesShowing(lines, track, Form::plain, showing);
    if (holdsApostrophe(track.title) || holdsApostrophe(track.artist) || anyApostrophe(lines)) {
        markLinesShowing(lines, track, Form::elided, showing);
    }
    std::vector<size_t> positions;
    for (size_t position = 0; position < showing.size(); ++position) {
        if (showing[position]) {
            positions.push_back(position);
        }
    }
    return positions;
}

}  // namespace zix
