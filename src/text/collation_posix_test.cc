// The POSIX collator's folding against the plainest form of it: each
// step asked of ICU character by character, as collation.h describes it.

#include "text/collation_posix.h"

#include <gtest/gtest.h>
#include <unicode/coll.h>
#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <memory>
#include <random>
#include <string>

#include "testing/test_seed.h"
#include "text/collation.h"
#include "text/utf8.h"

namespace kestrova {
namespace {

// Full case folding maps each character on its own, so a text of units it
// keeps one by one is kept whole: every unit the shortcut names is asked.
TEST(CaseFoldingKeepsTest, NamesOnlyUnitsThatFoldingKeeps) {
  int named = 0;
  for (uint32_t c = 0; c < 0x10000; ++c) {
    const char16_t unit = static_cast<char16_t>(c);
    if (!CaseFoldingKeeps(unit)) continue;
    ++named;
    icu::UnicodeString folded(unit);
    folded.foldCase(U_FOLD_CASE_DEFAULT);
    EXPECT_EQ(folded, icu::UnicodeString(unit)) << "U+" << std::hex << c;
  }
  EXPECT_GT(named, 20000);  // kana and kanji, not a handful
  for (char16_t changes : {u'A', u'Z', u'\u00C9', u'\u00DF', u'\uFF21'})
    EXPECT_FALSE(CaseFoldingKeeps(changes));
}

// The key of "a" + text, which the shortcut leaves unfolded when the rest
// allows, against that of "A" + text, which is always folded whole: the
// two are the same text to the collator.
TEST(CaseFoldingKeepsTest, KeysAreThoseOfTheFoldedText) {
  const char32_t pool[] = {
      U'a',      U'z',      U'A',      U'Z',      U'0',      U' ',
      U'-',      U'\u00E9', U'\u00C9', U'\u00DF', U'\u0130', U'\u3042',
      U'\u30A2', U'\u30FC', U'\u3005', U'\u4E00', U'\u5C71', U'\u9F8D',
      U'\uFF71', U'\uFF21', U'\u0391', U'\u03B1', U'\u0410'};
  const test_support::TestSeed seed;
  std::mt19937_64 random(seed.value());
  for (int sort_order : {kSortOrderJapanese, kSortOrderGeneral}) {
    Result<std::unique_ptr<Collator>> collator =
        Collator::ForSortOrder(sort_order);
    ASSERT_TRUE(collator.ok());
    for (int n = 0; n < 2000; ++n) {
      std::string text;
      for (int k = static_cast<int>(random() % 8); k > 0; --k)
        AppendUtf8(text, pool[random() % std::size(pool)]);
      EXPECT_EQ((*collator)->SortKey("a" + text),
                (*collator)->SortKey("A" + text))
          << text;
    }
  }
}

// ---- the folding and keys, the plain way -------------------------------

// The text folded as collation.h says, every step over the whole text:
// trailing spaces cut, each <wide> or <narrow> character replaced by its
// mapping and the text composed (when it has a character of the width
// blocks), case folded, katakana made hiragana.
icu::UnicodeString NaiveFold(std::string_view utf8) {
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* nfkc = icu::Normalizer2::getNFKCInstance(status);
  const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
  while (!utf8.empty() && utf8.back() == ' ') utf8.remove_suffix(1);
  icu::UnicodeString s = icu::UnicodeString::fromUTF8(
      icu::StringPiece(utf8.data(), static_cast<int32_t>(utf8.size())));
  bool width_block = false;
  icu::UnicodeString mapped;
  for (int32_t i = 0; i < s.length(); ++i) {
    const char16_t c = s.charAt(i);
    const int type = u_getIntPropertyValue(c, UCHAR_DECOMPOSITION_TYPE);
    icu::UnicodeString mapping;
    if (c == 0x3000 || (c >= 0xFF00 && c <= 0xFFEF)) width_block = true;
    if ((type == U_DT_WIDE || type == U_DT_NARROW) &&
        nfkc->getRawDecomposition(c, mapping)) {
      mapped.append(mapping);
    } else {
      mapped.append(c);
    }
  }
  if (width_block) {
    s = nfc->normalize(mapped, status);
  }
  s.foldCase(U_FOLD_CASE_DEFAULT);
  icu::UnicodeString kana;
  for (int32_t i = 0; i < s.length(); ++i) {
    const char16_t c = s.charAt(i);
    if ((c >= 0x30A1 && c <= 0x30F6) || c == 0x30FD || c == 0x30FE) {
      kana.append(static_cast<char16_t>(c - 0x60));
    } else if (c >= 0x30F7 && c <= 0x30FA) {  // ヷ..ヺ: ワ..ヲ and the mark
      kana.append(static_cast<char16_t>(c - 0x30F7 + 0x30EF - 0x60));
      kana.append(static_cast<char16_t>(0x3099));
    } else {
      kana.append(c);
    }
  }
  EXPECT_TRUE(U_SUCCESS(status));
  return kana;
}

// The key of the folded text: that of the text without hyphens and
// apostrophes, then, when it has any, that of the whole text.
std::string NaiveKey(const icu::Collator& collator, std::string_view utf8) {
  const icu::UnicodeString folded = NaiveFold(utf8);
  icu::UnicodeString primary;
  for (int32_t i = 0; i < folded.length(); ++i) {
    if (folded.charAt(i) != u'-' && folded.charAt(i) != u'\'')
      primary.append(folded.charAt(i));
  }
  std::string key;
  const icu::UnicodeString* const parts[] = {&primary, &folded};
  for (const icu::UnicodeString* part : parts) {
    const int32_t length = collator.getSortKey(*part, nullptr, 0);
    std::string bytes(static_cast<size_t>(length), '\0');
    collator.getSortKey(*part, reinterpret_cast<uint8_t*>(bytes.data()),
                        length);
    key += bytes;
    if (primary == folded) break;
  }
  return key;
}

TEST(CollatorFoldingTest, KeysAreThoseOfThePlainFolding) {
  // Characters of every kind the folding treats: ASCII letters, digits,
  // spaces, hyphen and apostrophe; the width blocks whole (full-width
  // forms, half-width kana and their marks, the ideographic space);
  // katakana with ヷ..ヺ and the iteration marks; hiragana, kanji, Latin
  // letters precomposed and with combining marks, Greek and Cyrillic with
  // case, the voiced combining marks, beyond the BMP; invalid bytes.
  std::vector<std::string> pool = {"a",
                                   "Z",
                                   "0",
                                   " ",
                                   "-",
                                   "'",
                                   "ß",
                                   "é",
                                   "e\xCC\x81",
                                   "İ",
                                   "Σ",
                                   "ς",
                                   "Д",
                                   "\xE3\x82\x99",
                                   "\xE3\x82\x9A",
                                   "😀",
                                   "𠮷",
                                   "\xFF",
                                   "\xE3\x81",
                                   "\xED\xA0\x80",
                                   "々"};
  for (char32_t c = 0x3000; c <= 0x30FF; ++c) {
    std::string utf8;
    AppendUtf8(utf8, c);
    pool.push_back(utf8);
  }
  for (char32_t c = 0xFF00; c <= 0xFFEF; ++c) {
    std::string utf8;
    AppendUtf8(utf8, c);
    pool.push_back(utf8);
  }
  for (const char* kanji : {"山", "田", "亜", "腕", "弌", "龍", "豈"})
    pool.push_back(kanji);
  const test_support::TestSeed seed;
  std::mt19937_64 random(seed.value());
  const struct {
    int sort_order;
    const char* icu_locale;
  } orders[] = {{kSortOrderJapanese, "ja"},
                {kSortOrderGeneral, "ja-u-co-unihan"}};
  for (const auto& order : orders) {
    Result<std::unique_ptr<Collator>> collator =
        Collator::ForSortOrder(order.sort_order);
    ASSERT_TRUE(collator.ok());
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Collator> plain(
        icu::Collator::createInstance(icu::Locale(order.icu_locale), status));
    ASSERT_TRUE(U_SUCCESS(status));
    plain->setStrength(icu::Collator::TERTIARY);
    plain->setAttribute(UCOL_NORMALIZATION_MODE, UCOL_ON, status);
    for (int n = 0; n < 5000; ++n) {
      std::string text;
      for (int k = static_cast<int>(random() % 10); k > 0; --k)
        text += pool[random() % pool.size()];
      if (random() % 4 == 0) text.append(random() % 3, ' ');
      EXPECT_EQ((*collator)->SortKey(text), NaiveKey(*plain, text))
          << testing::PrintToString(text) << " under " << order.icu_locale;
    }
  }
}

}  // namespace
}  // namespace kestrova
