/*
 * Checks and measures text from visitors: a strict UTF-8 decoder underlies both validUtf8 and a
 * perceived-character count, and acceptableText combines a byte bound, UTF-8 validity, a
 * control-character ban and the trimmed count. htmlEscaped and foldedKey prepare text for HTML
 * output and for matching repeated requests.
 */
#include "text_rules.h"

#include <cstdint>
#include <optional>

namespace zix::preview {
namespace {

// Decodes one code point at pos, advancing pos; nothing on malformed input.
std::optional<char32_t> nextCodePoint(std::string_view s, std::size_t& pos) {
    // pos must be below s.size(); on failure pos is left unchanged.
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    const unsigned char lead = byte(pos);
    std::size_t length = 0;
    char32_t cp = 0;
    if (lead < 0x80) {
        ++pos;
        return lead;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        cp = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        cp = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        cp = lead & 0x07;
    } else {
        return std::nullopt;
    }
    if (pos + length > s.size()) {
        return std::nullopt;
    }
    for (std::size_t i = 1; i < length; ++i) {
        const unsigned char c = byte(pos + i);
        if ((c & 0xC0) != 0x80) {
            return std::nullopt;
        }
        cp = (cp << 6) | (c & 0x3F);
    }
    // Overlong three- and four-byte forms are caught after decoding, e.g. E0 80 80 gives 0, below
    // 0x800; ED A0 80 gives U+D800, a surrogate, also refused.
    const bool overlong = (length == 3 && cp < 0x800) || (length == 4 && cp < 0x10000);
    if (overlong || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        return std::nullopt;
    }
    pos += length;
    return cp;
}

bool extendsPrevious(char32_t cp) {
    return (cp >= 0x0300 && cp <= 0x036F) || (cp >= 0x0483 && cp <= 0x0489) ||
           (cp >= 0x0591 && cp <= 0x05BD) || (cp >= 0x0610 && cp <= 0x061A) ||
           (cp >= 0x064B && cp <= 0x065F) || (cp >= 0x1AB0 && cp <= 0x1AFF) ||
           (cp >= 0x1DC0 && cp <= 0x1DFF) || (cp >= 0x20D0 && cp <= 0x20FF) ||
           (cp >= 0xFE00 && cp <= 0xFE0F) || (cp >= 0xFE20 && cp <= 0xFE2F) ||
           (cp >= 0x1F3FB && cp <= 0x1F3FF) || (cp >= 0xE0020 && cp <= 0xE007F) ||
           (cp >= 0xE0100 && cp <= 0xE01EF);
}

bool pictographic(char32_t cp) {
    return (cp >= 0x2600 && cp <= 0x27BF) || (cp >= 0x1F000 && cp <= 0x1FAFF);
}

}  // namespace

bool validUtf8(std::string_view text) {
    std::size_t pos = 0;
    while (pos < text.size()) {
        if (!nextCodePoint(text, pos)) {
            return false;
        }
    }
    return true;
}

std::size_t perceivedLength(std::string_view utf8) {
    std::size_t count = 0;
    std::size_t pos = 0;
    bool joinNext = false;
    while (pos < utf8.size()) {
        const auto cp = nextCodePoint(utf8, pos);
        if (!cp) {
            // A byte that does not decode counts as one character and is skipped alone, so invalid
            // input still gets a finite count.
            ++pos;
            ++count;
            continue;
        }
        if (*cp == 0x200D) {  // zero width joiner: an emoji after it joins this one
            // The joiner itself is never counted, and one at the very start joins nothing; e.g.
            // two pictographs in U+1F000..U+1FAFF joined by U+200D count 1.
            joinNext = count > 0;
            continue;
        }
        const bool joined = joinNext && pictographic(*cp);
        joinNext = false;
        // A combining mark opening the text counts as a character of its own; e.g. "e" followed by
        // U+0301 counts 1.
        if (joined || (count > 0 && extendsPrevious(*cp))) {
            continue;
        }
        ++count;
    }
    return count;
}

bool acceptableText(std::string_view text, std::size_t maxChars, bool allowEmpty,
                    bool allowLineBreaks) {
    // A byte bound first, so huge input is refused before any decoding.
    if (text.size() > maxChars * 16 || !validUtf8(text)) {
        return false;
    }
    for (const char c : text) {
        const auto u = static_cast<unsigned char>(c);
        // Checked on the untrimmed text, so tab and carriage return are refused even at the ends
        // where trimming would remove them; newline passes only with allowLineBreaks.
        if ((u < 0x20 && !(allowLineBreaks && c == '\n')) || u == 0x7F) {
            return false;
        }
    }
    // Length is taken after trimming, so surrounding spaces neither count toward maxChars nor make
    // blank text non-empty.
    const std::size_t length = perceivedLength(trimmed(text));
    return length <= maxChars && (allowEmpty || length > 0);
}

std::string trimmed(std::string_view text) {
    // ASCII white space only; other Unicode spaces stay.
    const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && space(text[begin])) {
        ++begin;
    }
    while (end > begin && space(text[end - 1])) {
        --end;
    }
    return std::string(text.substr(begin, end - begin));
}

std::string htmlEscaped(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 16);
    for (const char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            // Both quote characters are escaped so the result fits inside single- and
            // double-quoted attributes alike.
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&#39;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

std::string foldedKey(std::string_view text) {
    std::string out;
    bool pendingSpace = false;
    // Only spaces and tabs inside are collapsed; an inner newline or carriage return stays. E.g. "
    // Hello\t  World " gives "hello world".
    for (const char c : trimmed(text)) {
        if (c == ' ' || c == '\t') {
            pendingSpace = true;
            continue;
        }
        if (pendingSpace && !out.empty()) {
            out += ' ';
        }
        pendingSpace = false;
        // Only ASCII A to Z is lowered; other bytes, UTF-8 sequences included, pass unchanged.
        out += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    }
    return out;
}

}  // namespace zix::preview
