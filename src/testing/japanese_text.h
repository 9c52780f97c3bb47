// Checks that a description meant for the user is Japanese throughout.
//
// The user of the program reads Japanese: an error's description may hold
// the names of objects (a file, a table, a column, a piece of SQL) quoted
// as Jet quotes them, '...' or (...), and the few technical words a
// Japanese message keeps in Latin letters (SQL, I/O, Null, ODBC, ...); any
// other Latin word means English slipped into the text.

#ifndef KESTROVA_TESTING_JAPANESE_TEXT_H_
#define KESTROVA_TESTING_JAPANESE_TEXT_H_

#include <gtest/gtest.h>

#include <array>
#include <cctype>
#include <string>
#include <string_view>

namespace kestrova::test_support {

// The Latin words of `text` outside quoted names that are not among the
// words a Japanese message keeps, joined by spaces; empty when none.
inline std::string EnglishWordsIn(std::string_view text) {
  static constexpr std::array<std::string_view, 16> kKeptWords = {
      "I",    "O",   "SQL", "ORDER", "BY",     "DISTINCT", "SELECT", "FROM",
      "Null", "OLE", "NUL", "UTF",   "Access", "ICU",      "ODBC",   "ISAM"};
  std::string outside;
  char closing = 0;
  for (char c : text) {
    if (closing != 0) {
      if (c == closing) closing = 0;
      continue;
    }
    if (c == '\'') {
      closing = '\'';
    } else if (c == '(') {
      closing = ')';
    } else {
      outside += c;
    }
  }
  std::string found;
  size_t i = 0;
  while (i < outside.size()) {
    if (!std::isalpha(static_cast<unsigned char>(outside[i]))) {
      ++i;
      continue;
    }
    size_t end = i;
    while (end < outside.size() &&
           std::isalpha(static_cast<unsigned char>(outside[end])))
      ++end;
    const std::string_view word(outside.data() + i, end - i);
    bool kept = false;
    for (std::string_view k : kKeptWords) kept = kept || word == k;
    if (!kept) found += (found.empty() ? "" : " ") + std::string(word);
    i = end;
  }
  return found;
}

// A test failure when `description` has an English word.
inline void ExpectJapanese(std::string_view description) {
  EXPECT_EQ(EnglishWordsIn(description), "")
      << "English in a description: " << description;
}

}  // namespace kestrova::test_support

#endif  // KESTROVA_TESTING_JAPANESE_TEXT_H_
