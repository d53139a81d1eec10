#include "text/text.h"

namespace simulation::text {

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\f' || c == '\v'; }

std::string_view Trim(std::string_view text) {
  while (!text.empty() && IsSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsSpace(text.back())) text.remove_suffix(1);
  return text;
}

std::string QuoteText(std::string_view text, std::size_t maxCharacters) {
  static const char* const hex = "0123456789abcdef";
  std::string quoted = "'";
  std::size_t characters = 0;
  std::size_t i = 0;
  while (i < text.size() && characters < maxCharacters) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    ++characters;
    if (c < 0x20 || c == 0x7F) {
      switch (c) {
        case '\t':
          quoted += "\\t";
          break;
        case '\n':
          quoted += "\\n";
          break;
        case '\r':
          quoted += "\\r";
          break;
        case '\0':
          quoted += "\\0";
          break;
        default:
          quoted += std::string("\\x") + hex[c >> 4] + hex[c & 15];
      }
      ++i;
      continue;
    }
    if (c < 0x80) {
      quoted += static_cast<char>(c);
      ++i;
      continue;
    }
    // A well-formed UTF-8 sequence is kept; a C1 control (U+0080..U+009F)
    // is escaped, as is every byte of a malformed sequence.
    const int length = c >= 0xC2 && c <= 0xDF ? 2 : c >= 0xE0 && c <= 0xEF ? 3 : c >= 0xF0 && c <= 0xF4 ? 4 : 0;
    bool wellFormed = length > 0 && i + static_cast<std::size_t>(length) <= text.size();
    unsigned long code = length == 2 ? c & 0x1F : length == 3 ? c & 0x0F : c & 0x07;
    for (int b = 1; wellFormed && b < length; ++b) {
      const unsigned char next = static_cast<unsigned char>(text[i + static_cast<std::size_t>(b)]);
      wellFormed = (next & 0xC0) == 0x80;
      code = (code << 6) | (next & 0x3F);
    }
    if (wellFormed)
      wellFormed = (length == 2 || (length == 3 && code >= 0x800 && (code < 0xD800 || code > 0xDFFF)) ||
                    (length == 4 && code >= 0x10000 && code <= 0x10FFFF));
    if (!wellFormed) {
      quoted += std::string("\\x") + hex[c >> 4] + hex[c & 15];
      ++i;
    } else if (code < 0xA0 || code == 0x200E || code == 0x200F || (code >= 0x2028 && code <= 0x202E) ||
               (code >= 0x2066 && code <= 0x2069)) {
      // C1 controls, line separators and direction marks would act, not show.
      quoted +=
          std::string("\\u") + hex[(code >> 12) & 15] + hex[(code >> 8) & 15] + hex[(code >> 4) & 15] + hex[code & 15];
      i += static_cast<std::size_t>(length);
    } else {
      quoted.append(text.substr(i, static_cast<std::size_t>(length)));
      i += static_cast<std::size_t>(length);
    }
  }
  if (i < text.size()) quoted += "...";
  return quoted + "'";
}

}  // namespace simulation::text
