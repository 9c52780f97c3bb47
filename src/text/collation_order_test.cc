// Orders written out by hand, one table per class of character, for both
// sort orders and both platforms' collators. The other order tests (the
// query model, the naive book) take their expected order from a Collator,
// so a fault in the folding or in the keys passes them by agreeing with
// itself; these expectations come from the rules in collation.h alone.
//
// Each case is a chain of groups: the texts of a group are one text (equal
// keys), and every group sorts strictly before the next. Only what both
// platforms must give is asserted; the known differences collation.h
// lists (which of カー and カア comes first, marks after no kana, 々, ...)
// are left out.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "text/collation.h"

namespace kestrova {
namespace {

using Group = std::vector<const char*>;

struct ChainCase {
  const char* what;
  std::vector<Group> ascending;
};

std::string Describe(const Group& group) {
  std::string out = "{";
  for (const char* text : group) {
    if (out.size() > 1) out += ", ";
    out += "'" + std::string(text) + "'";
  }
  return out + "}";
}

void ExpectChain(const Collator& collator, const ChainCase& c) {
  std::vector<std::string> keys;
  for (const Group& group : c.ascending) {
    const std::string first = collator.SortKey(group.front());
    for (const char* text : group) {
      EXPECT_EQ(collator.SortKey(text), first)
          << c.what << ": '" << text << "' is the same text as '"
          << group.front() << "'";
    }
    keys.push_back(first);
  }
  for (size_t i = 0; i < keys.size(); ++i) {
    for (size_t j = i + 1; j < keys.size(); ++j) {
      EXPECT_LT(keys[i], keys[j])
          << c.what << ": " << Describe(c.ascending[i]) << " sorts before "
          << Describe(c.ascending[j]);
    }
  }
}

// What both sort orders give alike.
const ChainCase kCommonCases[] = {
    // Spaces: U+0020 and the full-width space U+3000 are one character;
    // leading and inner spaces count, trailing U+0020 does not.
    {"spaces",
     {{"\u3000a", " a"},
      {"a", "a ", "a   "},
      {"a  b", "a\u3000\u3000b", "a \u3000b"},
      {"a b", "a\u3000b", "a\u3000b "},
      {"ab"}}},
    {"trailing spaces",
     {{"", " ", "   "},
      {"\u3000", "\u3000 "},
      {"abc", "abc  "},
      {"abc\u3000"}}},
    // Width of Latin letters, digits and kana.
    {"width",
     {{"abc", "ａｂｃ", "aｂc"},
      {"abc1", "ａｂｃ１"},
      {"abd", "ａｂｄ"},
      {"アイ", "ｱｲ", "アｲ"},
      {"アウ", "ｱｳ"}}},
    // Letter case, also in full width; accents count.
    {"case",
     {{"a", "A", "ａ", "Ａ"},
      {"ab", "AB", "aB", "ＡＢ"},
      {"b", "B"},
      {"e", "E"},
      {"é", "É"},
      {"f"}}},
    // Kana type: hiragana, katakana and half-width katakana are one text;
    // small kana come before their full-size kana.
    {"kana type",
     {{"あ", "ア", "ｱ"},
      {"ぃ", "ィ", "ｨ"},
      {"い", "イ", "ｲ"},
      {"っ", "ッ", "ｯ"},
      {"つ", "ツ", "ﾂ"},
      {"ゃ", "ャ", "ｬ"},
      {"や", "ヤ", "ﾔ"}}},
    {"small kana in a word",
     {{"きゃ", "キャ", "ｷｬ"}, {"きや", "キヤ", "ｷﾔ"}, {"きよ"}}},
    // Voiced and semi-voiced marks count, after the plain kana and before
    // the next one; a half-width kana and its mark are the composed kana.
    {"voiced marks",
     {{"か", "カ", "ｶ"},
      {"が", "ガ", "ｶﾞ"},
      {"き", "キ", "ｷ"},
      {"ぎ", "ギ", "ｷﾞ"},
      {"は", "ハ", "ﾊ"},
      {"ば", "バ", "ﾊﾞ"},
      {"ぱ", "パ", "ﾊﾟ"},
      {"ひ"}}},
    {"vu", {{"う", "ウ", "ｳ"}, {"ゔ", "ヴ", "ｳﾞ"}, {"え"}}},
    // ー weighs as the vowel of the kana before it: カー beside カア, キー
    // beside キイ, コー beside コオ (which of the two comes first is a
    // known difference, so each chain holds only one of them).
    {"prolonged sound mark after a",
     {{"カ1"}, {"カー", "かー", "ｶｰ", "カｰ"}, {"カイ"}}},
    {"prolonged sound mark after i", {{"キア"}, {"キー", "きー"}, {"キウ"}}},
    {"prolonged sound mark after o", {{"コエ"}, {"コー", "こｰ"}, {"コカ"}}},
    {"prolonged sound mark after a voiced kana",
     {{"ガ1"}, {"ガー", "ｶﾞｰ"}, {"ガイ"}}},
    {"prolonged sound mark in a word",
     {{"ラーメソ"}, {"ラーメン", "らーめん", "ﾗｰﾒﾝ"}, {"ライ"}}},
    // ゝ ヽ repeat the kana before them, ゞ ヾ repeat it voiced.
    {"iteration marks", {{"かお"}, {"かゝ", "かヽ", "カヽ", "ｶヽ"}, {"かき"}}},
    {"voiced iteration marks", {{"かか"}, {"かゞ", "かヾ", "カヾ"}, {"かぎ"}}},
    {"iteration marks in a word", {{"すす"}, {"すゞき", "スヾキ"}, {"すずく"}}},
    {"iteration marks of either kana type", {{"ヽヾ", "ゝゞ"}}},
    // Digits compare one by one, full width as half; before letters, and
    // letters before kana.
    {"digits",
     {{"0", "０"},
      {"1", "１"},
      {"10", "１０", "1０"},
      {"2", "２"},
      {"9"},
      {"a"},
      {"あ"}}},
    // Symbols before digits; hyphen and apostrophe only break ties.
    {"symbols before digits", {{"!"}, {"0"}}},
    {"symbols before digits", {{"#"}, {"0"}}},
    {"symbols before digits", {{"・"}, {"0"}}},
    {"symbols before digits", {{"（"}, {"0"}}},
    {"hyphen", {{"coop"}, {"co-op"}, {"cop"}}},
    {"apostrophe", {{"its"}, {"it's"}, {"itt"}}},
};

class HandWrittenOrderTest : public testing::TestWithParam<int> {};

TEST_P(HandWrittenOrderTest, EachClassOfCharacter) {
  Result<std::unique_ptr<Collator>> collator =
      Collator::ForSortOrder(GetParam());
  ASSERT_TRUE(collator.ok()) << collator.error().ToString();
  for (const ChainCase& c : kCommonCases) ExpectChain(**collator, c);
}

INSTANTIATE_TEST_SUITE_P(SortOrders, HandWrittenOrderTest,
                         testing::Values(kSortOrderGeneral,
                                         kSortOrderJapanese));

TEST(HandWrittenOrderTest, KanjiUnderEachSortOrder) {
  Result<std::unique_ptr<Collator>> japanese =
      Collator::ForSortOrder(kSortOrderJapanese);
  ASSERT_TRUE(japanese.ok());
  // JIS X 0208: level 1 by reading, then level 2.
  ExpectChain(**japanese,
              {"JIS order", {{"亜"}, {"伊"}, {"宇"}, {"腕"}, {"弌"}, {"熙"}}});
  ExpectChain(**japanese,
              {"scripts", {{"9"}, {"z", "Ｚ"}, {"あ", "ｱ"}, {"ん"}, {"亜"}}});
  Result<std::unique_ptr<Collator>> general =
      Collator::ForSortOrder(kSortOrderGeneral);
  ASSERT_TRUE(general.ok());
  // No JIS order: 弌 (U+5F0C) before 腕 (U+8155).
  ExpectChain(**general, {"no JIS order", {{"弌"}, {"腕"}}});
  ExpectChain(**general, {"scripts", {{"9"}, {"z", "Ｚ"}, {"あ", "ｱ"}}});
}

}  // namespace
}  // namespace kestrova
