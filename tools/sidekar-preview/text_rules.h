#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace zix::preview {

// True when the bytes are well-formed UTF-8 (no overlongs, no surrogates).
bool validUtf8(std::string_view text);

// Number of user-perceived characters, approximated without a Unicode database: combining
// marks, variation selectors, emoji modifiers and joined emoji count with the character
// before them. Never smaller than the real grapheme count for ordinary text.
std::size_t perceivedLength(std::string_view utf8);

// A single-line text field: valid UTF-8, no control characters, 1..maxChars characters
// once trimmed. allowLineBreaks lets "\n" through (guest messages).
bool acceptableText(std::string_view text, std::size_t maxChars, bool allowEmpty = false,
                    bool allowLineBreaks = false);

std::string trimmed(std::string_view text);

// Text for an HTML text node or a quoted attribute value.
std::string htmlEscaped(std::string_view text);

// Lower-case ASCII with runs of white space collapsed; used to spot the same request twice.
std::string foldedKey(std::string_view text);

}  // namespace zix::preview
