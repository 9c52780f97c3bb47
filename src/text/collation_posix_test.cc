// The POSIX collator's shortcut: a text whose every unit case folding
// keeps is not folded at all.

#include "text/collation_posix.h"

#include <gtest/gtest.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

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

}  // namespace
}  // namespace kestrova
