#include "text/collation.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kestrova {
namespace {

std::unique_ptr<Collator> MakeCollator(int sort_order) {
  Result<std::unique_ptr<Collator>> collator =
      Collator::ForSortOrder(sort_order);
  EXPECT_TRUE(collator.ok()) << collator.error().ToString();
  return std::move(collator).value();
}

// Texts that Jet takes for the same text (DISTINCT folds them into one).
struct SameCase {
  const char* what;
  std::vector<const char*> texts;
};

class SameTextTest : public testing::TestWithParam<int> {};

TEST_P(SameTextTest, FoldsCaseWidthKanaTypeAndTrailingSpaces) {
  std::unique_ptr<Collator> collator = MakeCollator(GetParam());
  const SameCase cases[] = {
      {"letter case", {"abc", "ABC", "aBc"}},
      {"full-width Latin and digits", {"Sato12", "Ｓａｔｏ１２", "ｓａｔｏ12"}},
      {"kana type and width", {"あいう", "アイウ", "ｱｲｳ"}},
      {"half-width voiced marks compose", {"ガギグ", "がぎぐ", "ｶﾞｷﾞｸﾞ"}},
      {"half-width semi-voiced marks compose", {"パピプ", "ぱぴぷ", "ﾊﾟﾋﾟﾌﾟ"}},
      {"vu", {"ヴ", "ゔ", "ｳﾞ"}},
      {"small kana across types", {"っゃ", "ッャ", "ｯｬ"}},
      {"long vowel mark width", {"カー", "ｶｰ", "かー"}},
      {"trailing spaces", {"abc", "abc ", "abc     ", "ABC  "}},
      {"spaces only", {"", " ", "   "}},
#ifndef _WIN32
      // Canonically equivalent. Wine 8's NLS sort keys tell them apart by
      // the diacritic weight alone (3 for ヷ, 5 for ワ followed by the
      // combining mark); what Windows itself gives is not known here, so
      // the Windows build does not ask.
      {"ヷ and わ with a voiced mark", {"ヷ", "ワ\u3099", "わ\u3099"}},
#endif
      {"iteration marks", {"ヽヾ", "ゝゞ"}},
  };
  for (const SameCase& c : cases) {
    std::string first = collator->SortKey(c.texts[0]);
    for (const char* text : c.texts) {
      EXPECT_EQ(collator->SortKey(text), first)
          << c.what << ": '" << text << "' vs '" << c.texts[0] << "'";
    }
  }
}

// Chains that must sort strictly ascending (so all are distinct).
struct OrderCase {
  const char* what;
  std::vector<const char*> ascending;
};

void ExpectStrictlyAscending(const Collator& collator, const OrderCase& c) {
  for (size_t i = 1; i < c.ascending.size(); ++i) {
    EXPECT_LT(collator.SortKey(c.ascending[i - 1]),
              collator.SortKey(c.ascending[i]))
        << c.what << ": '" << c.ascending[i - 1] << "' < '" << c.ascending[i]
        << "'";
  }
}

class OrderTest : public testing::TestWithParam<int> {};

TEST_P(OrderTest, KeepsVoicingSmallKanaAccentsAndBreaksHyphenTies) {
  std::unique_ptr<Collator> collator = MakeCollator(GetParam());
  const OrderCase cases[] = {
      {"alphabet ignoring case", {"a", "B", "c", "D"}},
      {"voiced and semi-voiced", {"は", "ば", "ぱ", "ひ"}},
      {"voiced across kana types", {"カ", "が", "キ"}},
      {"leading spaces count", {" b", "a", "b"}},
      {"hyphen tie", {"coop", "co-op", "cop"}},
      {"apostrophe tie", {"cant", "can't", "canu"}},
      {"full-width hyphen folds to hyphen", {"coop", "co－op", "cop"}},
      {"accents", {"resume", "résumé", "resumes"}},
      {"digits before letters", {"1", "9", "a"}},
      {"prefix first", {"ab", "abc", "abd"}},
  };
  for (const OrderCase& c : cases) ExpectStrictlyAscending(*collator, c);

  // Small kana and their full-size kana are distinct in either order.
  const std::pair<const char*, const char*> small_kana[] = {
      {"つ", "っ"}, {"や", "ゃ"}, {"ア", "ァ"}, {"ｱ", "ｧ"}, {"ケ", "ヶ"}};
  for (const auto& [full, small] : small_kana) {
    EXPECT_NE(collator->SortKey(full), collator->SortKey(small))
        << full << " " << small;
  }
}

INSTANTIATE_TEST_SUITE_P(SortOrders, SameTextTest,
                         testing::Values(kSortOrderGeneral,
                                         kSortOrderJapanese));
INSTANTIATE_TEST_SUITE_P(SortOrders, OrderTest,
                         testing::Values(kSortOrderGeneral,
                                         kSortOrderJapanese));

TEST(CollatorTest, JapaneseOrdersKanjiInJisOrder) {
  std::unique_ptr<Collator> ja = MakeCollator(kSortOrderJapanese);
  // Level 1 by reading: 亜 (a), 伊 (i), 宇 (u), 江 (e), 尾 (o) ... 腕 (the
  // last of level 1); then level 2 from 弌. Unicode order would put 弌
  // (U+5F0C) before 江 (U+6C5F) and 腕 (U+8155).
  ExpectStrictlyAscending(
      *ja, {"kanji", {"亜", "伊", "宇", "江", "尾", "腕", "弌", "丐", "黑"}});
  // Kana before kanji, Latin before kana.
  ExpectStrictlyAscending(*ja, {"scripts", {"z", "あ", "ん", "亜"}});
  // Names compare character by character.
  ExpectStrictlyAscending(*ja, {"names", {"伊藤", "宇田", "宇野", "江川"}});
}

TEST(CollatorTest, GeneralDoesNotUseJisOrder) {
  std::unique_ptr<Collator> general = MakeCollator(kSortOrderGeneral);
  // Under root, 弌 (U+5F0C) comes before 腕 (U+8155).
  EXPECT_LT(general->SortKey("弌"), general->SortKey("腕"));
  std::unique_ptr<Collator> ja = MakeCollator(kSortOrderJapanese);
  EXPECT_GT(ja->SortKey("弌"), ja->SortKey("腕"));
}

TEST(CollatorTest, MapsSortOrdersToLocales) {
  struct {
    int locale_id;
    const char* locale;
  } cases[] = {
#ifdef _WIN32
      // The NLS locale names.
      {kSortOrderGeneral, "en-US"},
      {kSortOrderJapanese, "ja-JP"},
      {1031, "de-DE"},
      {0x7FFF, "en-US"},  // no such locale id
      {-5, "en-US"},
#else
      {kSortOrderGeneral, "ja-u-co-unihan"},
      {kSortOrderJapanese, "ja"},
      {1031, "de_DE"},
      {0x7FFF, "ja-u-co-unihan"},  // no such locale id
      {-5, "ja-u-co-unihan"},
#endif
  };
  for (const auto& c : cases) {
    EXPECT_EQ(MakeCollator(c.locale_id)->locale(), c.locale) << c.locale_id;
  }
  // A Swedish sort order puts ä after z; General puts it beside a.
  std::unique_ptr<Collator> swedish = MakeCollator(1053);
  EXPECT_GT(swedish->SortKey("ä"), swedish->SortKey("z"));
  EXPECT_LT(MakeCollator(kSortOrderGeneral)->SortKey("ä"),
            MakeCollator(kSortOrderGeneral)->SortKey("b"));
}

TEST(CollatorTest, InvalidUtf8IsNotAnError) {
  std::unique_ptr<Collator> ja = MakeCollator(kSortOrderJapanese);
  EXPECT_FALSE(ja->SortKey("a\xff\xfe").empty());
  EXPECT_EQ(ja->Compare("ab", "AB"), 0);
  EXPECT_EQ(ja->Compare("a", "b"), -1);
  EXPECT_EQ(ja->Compare("b", "a"), 1);
}

TEST(CollatorTest, LongTextsGetWholeKeys) {
  std::unique_ptr<Collator> ja = MakeCollator(kSortOrderJapanese);
  std::string a(300, 'x');
  std::string b = a;
  a += "a";
  b += "b";
  EXPECT_LT(ja->SortKey(a), ja->SortKey(b));
  EXPECT_EQ(ja->SortKey(a + "  "), ja->SortKey(a));
}

// The query layer appends the keys of a column's values one after
// another: each goes after what the string held, short keys and long
// ones (past the platforms' fixed buffers), with and without the
// hyphen's second part.
TEST(CollatorTest, KeysAreAppendedToWhatIsThere) {
  for (int sort_order : {kSortOrderJapanese, kSortOrderGeneral}) {
    std::unique_ptr<Collator> collator = MakeCollator(sort_order);
    for (const std::string& text :
         {std::string("ｶﾞｲﾄﾞ"), std::string("co-op"), std::string(400, 'y'),
          std::string(300, 'z') + "-" + std::string(300, 'z'), std::string()}) {
      SCOPED_TRACE(text.substr(0, 20));
      std::string key = "earlier";
      ASSERT_TRUE(collator->AppendSortKey(text, &key).ok());
      EXPECT_EQ(key, "earlier" + collator->SortKey(text));
    }
  }
}

TEST(NamesMatchTest, IgnoresLetterCaseOnly) {
  struct {
    const char* a;
    const char* b;
    bool match;
  } cases[] = {
      {"ID_TABLE", "id_table", true},
      {"グループ", "グループ", true},
      {"Ａｂｃ", "ａＢＣ", true},
      {"Straße", "STRASSE", false},
      {"グループ", "ｸﾞﾙｰﾌﾟ", false},
      {"氏名", "氏名 ", false},
      {"abc", "abd", false},
      {"", "", true},
      {"a\xff", "A\xff", true},
      {"\xf0\xa0\x80\x8bz", "\xf0\xa0\x80\x8bZ", true},
      {"\xf0\xa0\x80\x8b", "\xf0\xa0\x80\x8c", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(NamesMatch(c.a, c.b), c.match) << c.a << " / " << c.b;
  }
}

}  // namespace
}  // namespace kestrova
