// Collation with ICU: the folding described in collation.h, then ICU
// collation keys at tertiary strength.

#include <unicode/coll.h>
#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/uloc.h>
#include <unicode/unistr.h>

#include <cstdint>
#include <vector>

#include "text/collation.h"

namespace kestrova {
namespace {

constexpr UChar32 kHyphen = 0x002D;
constexpr UChar32 kApostrophe = 0x0027;

// Katakana that have a hiragana of their own sit 0x60 above it.
constexpr UChar32 kKatakanaFirst = 0x30A1;                // ァ
constexpr UChar32 kKatakanaLast = 0x30F6;                 // ヶ
constexpr UChar32 kKatakanaIterationMark = 0x30FD;        // ヽ
constexpr UChar32 kKatakanaVoicedIterationMark = 0x30FE;  // ヾ
constexpr UChar32 kKatakanaToHiragana = 0x60;
// ヷ ヸ ヹ ヺ are ワ ヰ ヱ ヲ with the voiced mark; hiragana has no
// precomposed form of them.
constexpr UChar32 kKatakanaVaFirst = 0x30F7;  // ヷ
constexpr UChar32 kKatakanaVaLast = 0x30FA;   // ヺ
constexpr UChar32 kKatakanaWa = 0x30EF;       // ワ
constexpr UChar32 kCombiningVoicedMark = 0x3099;

// Every character with a <wide> or <narrow> compatibility mapping lies in
// one of these.
constexpr char16_t kIdeographicSpace = 0x3000;
constexpr char16_t kHalfAndFullwidthFormsFirst = 0xFF00;
constexpr char16_t kHalfAndFullwidthFormsLast = 0xFFEF;

bool MayHaveWidthMapping(char16_t c) {
  return c == kIdeographicSpace ||
         (c >= kHalfAndFullwidthFormsFirst && c <= kHalfAndFullwidthFormsLast);
}

// Replaces each character whose compatibility mapping is <wide> or
// <narrow> with that mapping, then composes (ｶ + ﾞ -> カ + U+3099 -> ガ).
void FoldWidth(icu::UnicodeString* s) {
  int32_t first = 0;
  while (first < s->length() && !MayHaveWidthMapping(s->charAt(first))) ++first;
  if (first == s->length()) return;
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* nfkc = icu::Normalizer2::getNFKCInstance(status);
  const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
  if (U_FAILURE(status)) return;
  icu::UnicodeString out(*s, 0, first);
  icu::UnicodeString mapping;
  for (int32_t i = first; i < s->length(); ++i) {
    char16_t c = s->charAt(i);
    int type = MayHaveWidthMapping(c)
                   ? u_getIntPropertyValue(c, UCHAR_DECOMPOSITION_TYPE)
                   : U_DT_NONE;
    if ((type == U_DT_WIDE || type == U_DT_NARROW) &&
        nfkc->getRawDecomposition(c, mapping)) {
      out.append(mapping);
    } else {
      out.append(c);
    }
  }
  icu::UnicodeString composed = nfc->normalize(out, status);
  *s = U_SUCCESS(status) ? composed : out;
}

void FoldKanaType(icu::UnicodeString* s) {
  for (int32_t i = 0; i < s->length(); ++i) {
    char16_t c = s->charAt(i);
    if ((c >= kKatakanaFirst && c <= kKatakanaLast) ||
        c == kKatakanaIterationMark || c == kKatakanaVoicedIterationMark) {
      s->setCharAt(i, static_cast<char16_t>(c - kKatakanaToHiragana));
    } else if (c >= kKatakanaVaFirst && c <= kKatakanaVaLast) {
      s->setCharAt(i, static_cast<char16_t>(c - kKatakanaVaFirst + kKatakanaWa -
                                            kKatakanaToHiragana));
      s->insert(++i, static_cast<char16_t>(kCombiningVoicedMark));
    }
  }
}

// The text as the Windows flags NORM_IGNORECASE | NORM_IGNOREKANATYPE |
// NORM_IGNOREWIDTH see it.
icu::UnicodeString FoldForCollation(std::string_view utf8) {
  size_t end = utf8.size();
  while (end > 0 && utf8[end - 1] == ' ') --end;
  icu::UnicodeString s = icu::UnicodeString::fromUTF8(
      icu::StringPiece(utf8.data(), static_cast<int32_t>(end)));
  FoldWidth(&s);
  s.foldCase(U_FOLD_CASE_DEFAULT);
  FoldKanaType(&s);
  return s;
}

class IcuCollator : public Collator {
 public:
  IcuCollator(std::unique_ptr<icu::Collator> collator, std::string locale)
      : collator_(std::move(collator)), locale_(std::move(locale)) {}

  const std::string& locale() const override { return locale_; }

  std::string SortKey(std::string_view utf8) const override {
    icu::UnicodeString folded = FoldForCollation(utf8);
    std::string key;
    if (folded.indexOf(static_cast<char16_t>(kHyphen)) < 0 &&
        folded.indexOf(static_cast<char16_t>(kApostrophe)) < 0) {
      AppendKey(folded, &key);
      return key;
    }
    icu::UnicodeString primary;
    for (int32_t i = 0; i < folded.length(); ++i) {
      char16_t c = folded.charAt(i);
      if (c != kHyphen && c != kApostrophe) primary.append(c);
    }
    AppendKey(primary, &key);
    AppendKey(folded, &key);
    return key;
  }

 private:
  // Appends the ICU key of `s`, its zero terminator included.
  void AppendKey(const icu::UnicodeString& s, std::string* key) const {
    uint8_t buffer[128];
    int32_t length = collator_->getSortKey(s, buffer, sizeof buffer);
    if (length <= static_cast<int32_t>(sizeof buffer)) {
      key->append(reinterpret_cast<const char*>(buffer), length);
      return;
    }
    std::vector<uint8_t> large(length);
    length = collator_->getSortKey(s, large.data(), length);
    key->append(reinterpret_cast<const char*>(large.data()), length);
  }

  std::unique_ptr<icu::Collator> collator_;
  std::string locale_;
};

// General: ICU's Japanese collation of type unihan. Its kanji follow
// radical and stroke as root's do (the same order over the BMP), and it
// keeps the kana rules of ICU's Japanese tailoring, which weigh ー as the
// vowel of the kana before it and ゝ ゞ ヽ ヾ as that kana repeated (voiced
// for ゞ ヾ), where root weighs them as marks of their own. Windows weighs
// these marks from the kana before them in its default table, under every
// locale, so General must too.
constexpr char kGeneralIcuLocale[] = "ja-u-co-unihan";

// The ICU locale of a Windows locale id; unknown ids are General.
std::string IcuLocaleForSortOrder(int locale_id) {
  if (locale_id == kSortOrderGeneral) return kGeneralIcuLocale;
  if (locale_id == kSortOrderJapanese) return "ja";
  char buffer[ULOC_FULLNAME_CAPACITY] = {};
  UErrorCode status = U_ZERO_ERROR;
  int32_t length = uloc_getLocaleForLCID(static_cast<uint32_t>(locale_id),
                                         buffer, sizeof buffer, &status);
  if (U_FAILURE(status) || length <= 0 ||
      status == U_STRING_NOT_TERMINATED_WARNING) {
    return kGeneralIcuLocale;
  }
  return std::string(buffer, length);
}

}  // namespace

Result<std::unique_ptr<Collator>> Collator::ForSortOrder(int locale_id) {
  std::string locale = IcuLocaleForSortOrder(locale_id);
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::Collator> collator(
      icu::Collator::createInstance(icu::Locale(locale.c_str()), status));
  if (U_FAILURE(status) || collator == nullptr) {
    return MakeError(ErrorNumber::kInternalFault, {},
                     "ICU の照合順序 " + locale + " を使用できません (" +
                         u_errorName(status) + ")。");
  }
  collator->setStrength(icu::Collator::TERTIARY);
  collator->setAttribute(UCOL_NORMALIZATION_MODE, UCOL_ON, status);
  if (U_FAILURE(status)) {
    return MakeError(ErrorNumber::kInternalFault, {},
                     "ICU の照合順序 " + locale + " を使用できません (" +
                         u_errorName(status) + ")。");
  }
  return std::unique_ptr<Collator>(
      std::make_unique<IcuCollator>(std::move(collator), std::move(locale)));
}

bool NamesMatch(std::string_view a, std::string_view b) {
  if (a == b) return true;
  // Simple (one to one) case folding, as Windows' ordinal ignore-case
  // comparison maps one character to one.
  icu::UnicodeString ua = icu::UnicodeString::fromUTF8(
      icu::StringPiece(a.data(), static_cast<int32_t>(a.size())));
  icu::UnicodeString ub = icu::UnicodeString::fromUTF8(
      icu::StringPiece(b.data(), static_cast<int32_t>(b.size())));
  int32_t i = 0;
  int32_t j = 0;
  while (i < ua.length() && j < ub.length()) {
    UChar32 ca = ua.char32At(i);
    UChar32 cb = ub.char32At(j);
    if (u_foldCase(ca, U_FOLD_CASE_DEFAULT) !=
        u_foldCase(cb, U_FOLD_CASE_DEFAULT)) {
      return false;
    }
    i += U16_LENGTH(ca);
    j += U16_LENGTH(cb);
  }
  return i == ua.length() && j == ub.length();
}

}  // namespace kestrova
