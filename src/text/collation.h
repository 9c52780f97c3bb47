// Text comparison as Jet compares text: the order of ORDER BY and the
// sameness of DISTINCT, driven by the sort order of the database header.
//
// A Collator turns a text into a sort key, a byte string; two texts compare
// as their keys compare with memcmp (std::string's operator<), and they are
// the same text for DISTINCT when their keys are equal. The keys are the
// platform's own:
//
//   Windows  LCMapStringEx(LCMAP_SORTKEY | NORM_IGNORECASE |
//            NORM_IGNOREKANATYPE | NORM_IGNOREWIDTH) for the locale name of
//            the sort order, which is how Jet itself builds its keys; runs
//            of half-width katakana are first made full-width with
//            LCMAP_FULLWIDTH, which joins a kana and its separate voiced
//            mark (ｶﾞ -> ガ) where the sort key alone may weigh them as two
//            characters (Wine's does).
//   POSIX    ICU collation keys at tertiary strength for the locale of the
//            sort order (ja for 1041; for 1033 ja-u-co-unihan, root's kanji
//            order with the kana rules of ja, as Windows weighs ー and the
//            iteration marks alike under every locale), on a text folded
//            first the way the Windows flags fold it (see below).
//
// What both give, as Jet does:
//   - letter case is ignored (a = A, ａ = Ａ);
//   - character width is ignored (ｱ = ア, ａ = a, ｶﾞ = ガ, １ = 1);
//   - kana type is ignored (あ = ア = ｱ);
//   - voiced and semi-voiced marks count (か < が, は < ば < ぱ), and so do
//     small kana (っ ≠ つ, ゃ ≠ や) and accents (e ≠ é);
//   - ー weighs as the vowel of the kana before it (カ1 < カー < カイ),
//     ゝ ヽ as that kana again (かお < かゝ < かき), ゞ ヾ as that kana
//     voiced (かか < かゞ < かぎ), under both sort orders;
//   - the full-width space U+3000 is a space ("a　b" = "a b"), but only
//     U+0020 is trimmed at the end;
//   - trailing spaces (U+0020) are ignored ("abc  " = "abc"), leading ones
//     are not;
//   - hyphen and apostrophe are ignored except to break a tie: "coop" and
//     "co-op" sort side by side (coop < co-op < cop) but are not the same;
//   - under Japanese (1041) kanji follow JIS X 0208 order: level 1 by
//     reading (亜 < 伊 < 宇 ... 腕), then level 2 (弌 ...).
//
// The POSIX folding, before ICU sees the text: trailing spaces dropped;
// every character whose compatibility mapping is <wide> or <narrow>
// replaced by that mapping, then NFC (so ｶﾞ becomes ガ, ＡＢ becomes AB,
// U+3000 becomes a space); Unicode case folding; katakana mapped to
// hiragana (ヷ..ヺ to わ..を with U+3099). ICU's ja tailoring keeps small
// kana as a tertiary difference and voicing as a secondary one, so a
// tertiary key of the folded text keeps both while case, width and kana
// type are gone. For the hyphen/apostrophe tie, the key of the text
// without U+002D and U+0027 comes first, and only a text that has one
// appends the key of the whole text; ICU keys end in their only zero byte,
// so the first part decides unless it is equal.
//
// Known differences between the two platforms:
//   - Punctuation and symbols: both sort them before digits and letters,
//     but their order among themselves differs between ICU's and Windows'
//     tables; Windows' word sort may also ignore a few more dash-like
//     characters than U+002D (and fullwidth hyphen / apostrophe, which the
//     POSIX width fold turns into U+002D / U+0027): Wine's ignores U+2010
//     as it ignores U+002D ("ab‐c" sorts after "abc"), where ICU sorts
//     U+2010 as a symbol ("ab‐c" before "abc").
//   - ー (and ｰ, which both make ー) and the iteration marks ゝ ゞ ヽ ヾ after
//     a kana: both weigh them as the kana before them, under both sort
//     orders (ー as its vowel: カー beside カア and before カイ; ゝ ヽ as that
//     kana again: かゝ beside かか; ゞ ヾ voiced: かゞ beside かが). The tie
//     between a mark and the kana it stands for differs: ICU puts the mark
//     first (カー < カア, かゝ < かか, かゞ < かが), Wine's table after it
//     (Windows' own is unverified here).
//   - ー after ん: ICU weighs it as a mark of its own (んー < ん0), Wine as ん
//     again (んん < んー).
//   - ー and the iteration marks after no kana (at the start, after a
//     digit, a letter, a kanji or a space): ICU weighs each as a mark of its
//     own, before digits (ー < 0, 0ゝ < 0ゞ < 0ー < 00); Wine as the character
//     before it again (0ゝ = 0ー = 00; under Japanese 山ー = 山山, under
//     General 山 < 山ー < 山0), and alone after every kanji.
//   - 々: ICU weighs it as a mark of its own, before digits (々 < 0, 山々 <
//     山0, か々 < か0); Wine as the character before it again (under
//     Japanese 山々 = 山山; か々 just after かか), and alone after every kanji.
//   - The voiced marks ゛ ゜ (U+309B, U+309C), the combining ones (U+3099,
//     U+309A) and ﾞ ﾟ after no half-width kana: ICU weighs ゛ ゜ as marks of
//     their own (" ゛0" < " 0") and joins U+3099 to the kana before it
//     (か + U+3099 = が); Wine weighs all of them as a voicing of the
//     character before them (" 0" < " ゛0", か + U+3099 = か゛ ≠ が).
//   - CJK compatibility ideographs (U+F900..U+FAFF) that have a canonical
//     mapping: ICU treats them as their unified ideograph (U+F91D = 欄
//     U+6B04); Windows keeps them apart.
//   - General (1033) has no JIS order: ICU orders kanji by radical and
//     stroke (Unicode order over the BMP), Windows by its default table.
//   - ヷ ヸ ヹ ヺ: POSIX equates them with わ ゐ ゑ を plus a voiced mark;
//     Windows' tables need not (Wine's do not).
//   - A full-width space at the end of a text: both keep it (only U+0020 is
//     trimmed), but the POSIX width fold then weighs it as a space.
//
// Sort orders that are neither 1041 nor 1033 map to the locale of that
// Windows locale id (ICU's uloc_getLocaleForLCID, Windows'
// LCIDToLocaleName); an unknown id falls back to General. ICU's collation
// of such a locale weighs ー and the iteration marks as marks of their own
// (as root does), where Windows weighs them from the kana before them as
// under General: a known difference of those sort orders only.

#ifndef KESTROVA_TEXT_COLLATION_H_
#define KESTROVA_TEXT_COLLATION_H_

#include <memory>
#include <string>
#include <string_view>

#include "base/error.h"

namespace kestrova {

// The Windows locale ids of the two sort orders Access offers here.
inline constexpr int kSortOrderGeneral = 1033;
inline constexpr int kSortOrderJapanese = 1041;

class Collator {
 public:
  virtual ~Collator() = default;

  // The collator of a database sort order (a Windows locale id), with
  // everything it needs of the platform loaded and checked, so that a
  // run learns of a collation it cannot have before it writes anything.
  // Fails with 7 when memory ran out, and with 3000 when the platform has
  // no such collation.
  static Result<std::unique_ptr<Collator>> ForSortOrder(int locale_id);

  // The locale the sort order was mapped to (an ICU locale id or a Windows
  // locale name), for diagnostics.
  virtual const std::string& locale() const = 0;

  // Appends the sort key of a UTF-8 text (invalid bytes count as U+FFFD)
  // to `key`. Every failure of the platform's collation reaches the
  // caller, never a key of another order or of the unfolded text: 7 when
  // memory ran out, 3000 otherwise; what was appended is then to be
  // thrown away.
  virtual Status AppendSortKey(std::string_view utf8,
                               std::string* key) const = 0;

  // The sort key alone, for tests and tools that have no run to fail: a
  // failure throws, std::bad_alloc for 7 and std::runtime_error (with the
  // error's text) for any other.
  std::string SortKey(std::string_view utf8) const;

  // <0, 0, >0 as `a` sorts before, with or after `b` (failing as SortKey).
  int Compare(std::string_view a, std::string_view b) const {
    int c = SortKey(a).compare(SortKey(b));
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
  }
};

// Whether two names of tables or columns are the same name to Jet: equal
// when letter case is ignored (simple Unicode case folding, one character
// to one; CompareStringOrdinal with ignore-case on Windows).
bool NamesMatch(std::string_view a, std::string_view b);

}  // namespace kestrova

#endif  // KESTROVA_TEXT_COLLATION_H_
