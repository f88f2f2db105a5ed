/*
 * Reads a track catalog from a file, as JSON or as a delimited table. loadCatalogFile reads the
 * raw bytes up to a size cap; parseCatalogText strips a UTF-8 byte order mark, refuses text that
 * is not UTF-8 and picks JSON by extension or a leading '['; otherwise delimiterOf picks the
 * separator and parseTable maps header columns to tracks, row by row through nextRow. Both paths
 * end in catalogProblem, so a file meets the same checks as an uploaded list.
 */
#include "catalog_file.h"

#include "text_rules.h"

#include <fstream>
#include <optional>

namespace zix::preview {
namespace {

constexpr std::size_t maxFileBytes = 64u << 20;

// Lowers only the text's ASCII letters, so the suffix must already be lower case, as each caller
// passes it.
bool endsWith(std::string_view text, std::string_view suffix) {
    if (text.size() < suffix.size()) {
        return false;
    }
    for (std::size_t i = 0; i < suffix.size(); ++i) {
        char c = text[text.size() - suffix.size() + i];
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
        if (c != suffix[i]) {
            return false;
        }
    }
    return true;
}

// One table row split by the delimiter, with double-quoted fields ("" inside is one quote).
// Advances pos past the row and its line break; nothing when a quote is never closed.
std::optional<std::vector<std::string>> nextRow(std::string_view text, std::size_t& pos,
                                                char delimiter) {
    // Starts with one empty field, so an empty line gives a single empty field and "a,,b" gives
    // three fields with an empty middle one.
    std::vector<std::string> fields(1);
    bool quoted = false;
    while (pos < text.size()) {
        const char c = text[pos++];
        if (quoted) {
            // Inside quotes a doubled quote is one literal quote and line breaks stay field text,
            // so a quoted field may span lines.
            if (c == '"' && pos < text.size() && text[pos] == '"') {
                fields.back() += '"';
                ++pos;
            } else if (c == '"') {
                quoted = false;
            } else {
                fields.back() += c;
            }
        } else if (c == '"') {
            quoted = true;
        } else if (c == delimiter) {
            fields.emplace_back();
        } else if (c == '\n') {
            break;
        } else if (c == '\r') {
            if (pos < text.size() && text[pos] == '\n') {
                ++pos;
            }
            break;
        } else {
            fields.back() += c;
        }
    }
    if (quoted) {
        return std::nullopt;
    }
    return fields;
}

char delimiterOf(std::string_view text, std::string_view fileName) {
    if (endsWith(fileName, ".tsv")) {
        return '\t';
    }
    // Only the header line is examined; with no newline, find gives npos and the whole text is
    // taken.
    const std::string_view header = text.substr(0, text.find('\n'));
    // A tab in the header wins unless the name ends in .csv; otherwise the more frequent of ';'
    // and ',' wins, ties (none of either included) going to ','.
    if (header.find('\t') != std::string_view::npos && !endsWith(fileName, ".csv")) {
        return '\t';
    }
    std::size_t commas = 0;
    std::size_t semicolons = 0;
    for (const char c : header) {
        commas += c == ',';
        semicolons += c == ';';
    }
    return semicolons > commas ? ';' : ',';
}

Checked<std::vector<Track>> parseTable(std::string_view text, char delimiter) {
    using Result = Checked<std::vector<Track>>;
    std::size_t pos = 0;
    auto header = nextRow(text, pos, delimiter);
    if (!header) {
        return Result::failure("ligne d’en-tête illisible");
    }
    int idColumn = -1;
    int titleColumn = -1;
    int artistColumn = -1;
    for (std::size_t i = 0; i < header->size(); ++i) {
        // Header names are matched after foldedKey, and the first column with each name wins;
        // later duplicates are ignored.
        const std::string name = foldedKey((*header)[i]);
        int* column = name == "id"       ? &idColumn
                      : name == "title"  ? &titleColumn
                      : name == "artist" ? &artistColumn
                                         : nullptr;
        if (column && *column < 0) {
            *column = static_cast<int>(i);
        }
    }
    // id is optional; without it each row is named track-1, track-2… by its place among kept rows,
    // so skipped blank lines use up no number.
    if (titleColumn < 0 || artistColumn < 0) {
        return Result::failure("l’en-tête doit nommer les colonnes title et artist (et id)");
    }
    std::vector<Track> tracks;
    // Counts rows from 1 for the header, so messages name the row as numbered from the top, except
    // after a quoted field that spans lines.
    std::size_t line = 1;
    while (pos < text.size()) {
        ++line;
        auto row = nextRow(text, pos, delimiter);
        if (!row) {
            return Result::failure("ligne " + std::to_string(line) + " : guillemet non fermé");
        }
        // Only a row with a single blank field is skipped; a row of bare delimiters is kept and
        // left to the later checks.
        if (row->size() == 1 && trimmed((*row)[0]).empty()) {
            continue;  // blank line
        }
        // Fields are trimmed; a row shorter than a named column gives nullopt and the whole file
        // is refused.
        const auto field = [&row](int column) {
            return column >= 0 && static_cast<std::size_t>(column) < row->size()
                           ? std::optional<std::string>(trimmed((*row)[column]))
                           : std::nullopt;
        };
        const auto title = field(titleColumn);
        const auto artist = field(artistColumn);
        const auto id =
                idColumn >= 0
                        ? field(idColumn)
                        : std::optional<std::string>("track-" + std::to_string(tracks.size() + 1));
        if (!title || !artist || !id) {
            return Result::failure("ligne " + std::to_string(line) + " : colonnes manquantes");
        }
        // Refuses as soon as one row more than maxTracks appears, before storing it, instead of
        // building the whole table first.
        if (tracks.size() == maxTracks) {
            return Result::failure("plus de " + std::to_string(maxTracks) + " titres");
        }
        tracks.push_back({*id, *title, *artist});
    }
    if (std::string problem = catalogProblem(tracks); !problem.empty()) {
        return Result::failure(std::move(problem));
    }
    return {std::move(tracks), {}};
}

}  // namespace

Checked<std::vector<Track>> parseCatalogText(std::string_view text, std::string_view fileName) {
    using Result = Checked<std::vector<Track>>;
    // Skips a UTF-8 byte order mark so the header's first name still matches.
    if (text.substr(0, 3) == "\xEF\xBB\xBF") {
        text.remove_prefix(3);
    }
    if (!validUtf8(text)) {
        return Result::failure("le fichier n’est pas en UTF-8");
    }
    // Only the first 64 bytes, trimmed, are looked at to spot a JSON array, so leading spaces do
    // not hide the '['.
    const std::string start = trimmed(text.substr(0, 64));
    if (endsWith(fileName, ".json") || (!start.empty() && start[0] == '[')) {
        // Parsing without exceptions gives a discarded value on bad JSON, which becomes a refusal
        // here.
        const nlohmann::json list = nlohmann::json::parse(text, nullptr, false);
        if (list.is_discarded()) {
            return Result::failure("JSON illisible");
        }
        return tracksFromJson(list);
    }
    return parseTable(text, delimiterOf(text, fileName));
}

Checked<std::vector<Track>> loadCatalogFile(const std::string& path) {
    using Result = Checked<std::vector<Track>>;
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return Result::failure("fichier introuvable ou illisible");
    }
    std::string text;
    char buffer[65536];
    // Reads in 64 KiB blocks and checks the running size after each, so an oversized file is
    // refused without being read whole; gcount keeps the last, shorter block.
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
        text.append(buffer, static_cast<std::size_t>(in.gcount()));
        if (text.size() > maxFileBytes) {
            return Result::failure("fichier trop volumineux");
        }
    }
    return parseCatalogText(text, path);
}

}  // namespace zix::preview
