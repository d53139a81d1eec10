/*
 * Text helpers that walk UTF-8 bytes one character at a time. CharacterAt decodes the character at
 * a byte offset and reports three things: its length, whether it shows, and its code point. Every
 * loop here advances by that length, so a malformed byte takes up exactly one byte and never
 * swallows the bytes after it. IsWhiteSpace classifies a character on top of that decoding. The
 * public functions then trim or collapse white space, put U+FFFD in place of malformed bytes, or
 * escape or replace characters that do not show.
 */
#include "text/text.h"

namespace simulation::text {

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\f' || c == '\v'; }

std::string_view Trim(std::string_view text) {
  while (!text.empty() && IsSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsSpace(text.back())) text.remove_suffix(1);
  return text;
}

namespace {

// What one character of a text from outside is, at byte `i`.
struct Character {
  std::size_t length = 1;  // bytes
  bool shows = true;       // false: a control, a mark that acts, or a malformed byte
  unsigned long code = 0;  // the code point (the byte itself when malformed)
};

Character CharacterAt(std::string_view text, std::size_t i) {
  const unsigned char c = static_cast<unsigned char>(text[i]);
  // ASCII is one byte; bytes below 0x20 and DEL do not show.
  if (c < 0x80) return {1, !(c < 0x20 || c == 0x7F), c};
  // A continuation byte, 0xC0, 0xC1 and any lead above 0xF4 get length 0, so they are malformed.
  const int length = c >= 0xC2 && c <= 0xDF ? 2 : c >= 0xE0 && c <= 0xEF ? 3 : c >= 0xF0 && c <= 0xF4 ? 4 : 0;
  // A sequence cut short by the end of the text is malformed.
  bool wellFormed = length > 0 && i + static_cast<std::size_t>(length) <= text.size();
  unsigned long code = length == 2 ? c & 0x1F : length == 3 ? c & 0x0F : c & 0x07;
  for (int b = 1; wellFormed && b < length; ++b) {
    const unsigned char next = static_cast<unsigned char>(text[i + static_cast<std::size_t>(b)]);
    wellFormed = (next & 0xC0) == 0x80;
    code = (code << 6) | (next & 0x3F);
  }
  // Rejects overlong three- and four-byte forms and surrogates. For example, E0 80 80 decodes to
  // 0, which is below 0x800. Two-byte forms cannot be overlong because their lead byte is at least
  // 0xC2.
  if (wellFormed)
    wellFormed = (length == 2 || (length == 3 && code >= 0x800 && (code < 0xD800 || code > 0xDFFF)) ||
                  (length == 4 && code >= 0x10000 && code <= 0x10FFFF));
  // Only the lead byte is consumed, so the next byte is decoded afresh.
  if (!wellFormed) return {1, false, c};
  // C1 controls, line separators and direction marks would act, not show.
  const bool acts = code < 0xA0 || code == 0x200E || code == 0x200F || (code >= 0x2028 && code <= 0x202E) ||
                    (code >= 0x2066 && code <= 0x2069);
  return {static_cast<std::size_t>(length), !acts, code};
}

// True when the character at byte `i` is white space (TrimWhiteSpace); a
// malformed byte never is, whatever its value.
bool IsWhiteSpace(std::string_view text, std::size_t i, const Character& ch) {
  // A malformed byte carries its own value as its code, so without this check 0x85 or 0xA0 would
  // count as white space.
  if (ch.length == 1 && static_cast<unsigned char>(text[i]) >= 0x80) return false;
  const unsigned long c = ch.code;
  return c == ' ' || (c >= '\t' && c <= '\r') || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// U+FFFD, the replacement character, in UTF-8.
constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

}  // namespace

std::string WellFormedUtf8(std::string_view text) {
  static constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
  if (text.substr(0, kByteOrderMark.size()) == kByteOrderMark) text.remove_prefix(kByteOrderMark.size());
  std::string decoded;
  decoded.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const Character ch = CharacterAt(text, i);
    if (ch.length == 1 && static_cast<unsigned char>(text[i]) >= 0x80)
      decoded += kReplacement;
    else
      decoded.append(text.substr(i, ch.length));
    i += ch.length;
  }
  return decoded;
}

std::string_view TrimWhiteSpace(std::string_view text) {
  std::size_t first = text.size();
  std::size_t end = 0;
  for (std::size_t i = 0; i < text.size();) {
    const Character ch = CharacterAt(text, i);
    if (!IsWhiteSpace(text, i, ch)) {
      if (first == text.size()) first = i;
      end = i + ch.length;
    }
    i += ch.length;
  }
  // With no character kept, first stays text.size() and end stays 0, so the result is an empty
  // view.
  return first < end ? text.substr(first, end - first) : std::string_view();
}

std::string SimplifyWhiteSpace(std::string_view text) {
  std::string simple;
  bool blank = false;  // white space after what is kept so far
  for (std::size_t i = 0; i < text.size();) {
    const Character ch = CharacterAt(text, i);
    if (IsWhiteSpace(text, i, ch)) {
      // A blank is only pending once something is kept. Leading white space is therefore dropped,
      // and trailing white space is never written.
      blank = !simple.empty();
    } else {
      if (blank) simple += ' ';
      blank = false;
      simple.append(text.substr(i, ch.length));
    }
    i += ch.length;
  }
  return simple;
}

std::string ShowText(std::string_view text, std::size_t maxCharacters) {
  static const char* const hex = "0123456789abcdef";
  std::string shown;
  std::size_t characters = 0;
  std::size_t i = 0;
  while (i < text.size() && characters < maxCharacters) {
    const Character ch = CharacterAt(text, i);
    ++characters;
    if (ch.shows) {
      shown.append(text.substr(i, ch.length));
    } else if (ch.length == 1) {
      switch (ch.code) {
        case '\t':
          shown += "\\t";
          break;
        case '\n':
          shown += "\\n";
          break;
        case '\r':
          shown += "\\r";
          break;
        case '\0':
          shown += "\\0";
          break;
        default:
          // For example, ESC gives \x1b and a malformed 0xFF gives \xff.
          shown += std::string("\\x") + hex[(ch.code >> 4) & 15] + hex[ch.code & 15];
      }
    } else {
      const unsigned long code = ch.code;
      shown +=
          std::string("\\u") + hex[(code >> 12) & 15] + hex[(code >> 8) & 15] + hex[(code >> 4) & 15] + hex[code & 15];
    }
    i += ch.length;
  }
  // The cap counts characters, not bytes. A cap of 0 on a non-empty text gives just "...".
  if (i < text.size()) shown += "...";
  return shown;
}

std::string QuoteText(std::string_view text, std::size_t maxCharacters) {
  return "'" + ShowText(text, maxCharacters) + "'";
}

std::string WithoutControls(std::string_view text) {
  std::string clean;
  for (std::size_t i = 0; i < text.size();) {
    const Character ch = CharacterAt(text, i);
    if (ch.shows)
      clean.append(text.substr(i, ch.length));
    else if (ch.length == 1 && static_cast<unsigned char>(text[i]) >= 0x80)
      clean += kReplacement;
    else
      clean += ch.code == '\t' ? ' ' : '?';
    i += ch.length;
  }
  return clean;
}

}  // namespace simulation::text
