/*
 * Splits delimited lists into items and joins them back, with double quotes guarding items that
 * hold blanks, quotes or the delimiter. ReadQuoted reads one quoted item for the splitter and
 * moves the shared position past its closing quote.
 */
#include "project/delimited_text.h"

#include "project/text_primitives.h"

namespace ziv {

namespace {

constexpr char kQuote = '"';

// Reads a quoted item starting at text[pos] == '"'; a missing closing quote ends the item
// at the end of the text.
std::string ReadQuoted(std::string_view text, std::size_t& pos) {
  std::string item;
  ++pos;
  while (pos < text.size()) {
    if (text[pos] == kQuote) {
      // Two quotes in a row inside a quoted item stand for one quote: "a""b" yields a"b.
      if (pos + 1 < text.size() && text[pos + 1] == kQuote) {
        item += kQuote;
        pos += 2;
        continue;
      }
      ++pos;
      return item;
    }
    item += text[pos++];
  }
  return item;
}

}  // namespace

std::vector<std::string> SplitDelimitedText(std::string_view text, char delimiter) {
  // A NUL ends the text, as it would for the authoring tool's string lists.
  text = text.substr(0, text.find('\0'));
  std::vector<std::string> items;
  std::size_t pos = 0;
  const auto skipBlanks = [&] {
    while (pos < text.size() && IsBlankOrControl(text[pos])) ++pos;
  };
  skipBlanks();
  while (pos < text.size()) {
    if (text[pos] == kQuote) {
      items.push_back(ReadQuoted(text, pos));
    } else {
      // A bare item stops at a blank, a control character or the delimiter. When pos already sits
      // on a delimiter the item is empty, so "a,,b" yields "a", "", "b".
      const std::size_t start = pos;
      while (pos < text.size() && !IsBlankOrControl(text[pos]) && text[pos] != delimiter) ++pos;
      items.emplace_back(text.substr(start, pos - start));
    }
    skipBlanks();
    if (pos < text.size() && text[pos] == delimiter) {
      // Only a delimiter that is the very last character adds the empty item: "a," yields "a", "",
      // while "a, " yields just "a".
      if (pos + 1 == text.size()) items.emplace_back();
      ++pos;
      skipBlanks();
    }
  }
  return items;
}

std::vector<std::string> SplitCommaText(std::string_view text) {
  return SplitDelimitedText(text, ',');
}

std::string JoinDelimitedText(const std::vector<std::string>& items, char delimiter) {
  // A lone empty item is written as "" because empty text would split into no items. Other empty
  // items are written bare, so ["a", ""] becomes "a," and splits back the same.
  if (items.size() == 1 && items.front().empty()) return "\"\"";
  std::string result;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0) result += delimiter;
    const std::string& item = items[i];
    bool needsQuotes = false;
    for (char c : item) {
      if (c == '\0' || IsBlankOrControl(c) || c == kQuote || c == delimiter) {
        needsQuotes = true;
        break;
      }
    }
    if (!needsQuotes) {
      result += item;
      continue;
    }
    result += kQuote;
    for (char c : item) {
      if (c == kQuote) result += kQuote;
      result += c;
    }
    result += kQuote;
  }
  return result;
}

}  // namespace ziv
