// Collation with ICU: the folding described in collation.h, then ICU
// collation keys at tertiary strength.

#include "text/collation_posix.h"

#include <unicode/coll.h>
#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/sortkey.h>
#include <unicode/uchar.h>
#include <unicode/uloc.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <cstdint>
#include <vector>

#include "text/collation.h"
#include "text/utf8.h"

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

// A failure of ICU as the run reports it: 7 when memory ran out, 3000 for
// any other (ICU's name of the status in the reason).
Error IcuError(UErrorCode status, std::string_view what) {
  if (status == U_MEMORY_ALLOCATION_ERROR)
    return MakeError(ErrorNumber::kOutOfMemory);
  return MakeError(ErrorNumber::kInternalFault, {},
                   std::string(what) + " (" + u_errorName(status) + ")");
}

// A string that ICU could not make or change (it marks it bogus only when
// memory ran out).
Status CheckString(const icu::UnicodeString& s) {
  if (s.isBogus()) return MakeError(ErrorNumber::kOutOfMemory);
  return Status::Ok();
}

// The <wide> and <narrow> mappings of U+3000 and U+FF00..U+FFEF, asked of
// ICU's NFKC data when the collator is opened. Each is one unit (as
// Unicode has them); a unit whose mapping were longer is marked, and a
// text that has one is folded by asking ICU about each character.
class WidthMappings {
 public:
  static constexpr char16_t kNone = 0;
  static constexpr char16_t kNotOneUnit = 0xFFFF;

  Status Load(const icu::Normalizer2& nfkc) {
    icu::UnicodeString mapping;
    for (int32_t i = 0; i < kUnits; ++i) {
      const char16_t c = UnitAt(i);
      const int type = u_getIntPropertyValue(c, UCHAR_DECOMPOSITION_TYPE);
      of_[i] = kNone;
      if ((type == U_DT_WIDE || type == U_DT_NARROW) &&
          nfkc.getRawDecomposition(c, mapping)) {
        KESTROVA_RETURN_IF_ERROR(CheckString(mapping));
        of_[i] = mapping.length() == 1 ? mapping.charAt(0) : kNotOneUnit;
      }
    }
    return Status::Ok();
  }

  // The mapping of `c` (MayHaveWidthMapping), kNone or kNotOneUnit.
  char16_t Of(char16_t c) const {
    return of_[c == kIdeographicSpace ? 0
                                      : c - kHalfAndFullwidthFormsFirst + 1];
  }

 private:
  static constexpr int32_t kUnits =
      kHalfAndFullwidthFormsLast - kHalfAndFullwidthFormsFirst + 2;
  static char16_t UnitAt(int32_t i) {
    return i == 0 ? kIdeographicSpace
                  : static_cast<char16_t>(kHalfAndFullwidthFormsFirst + i - 1);
  }

  char16_t of_[kUnits] = {};
};

// What the folding needs of ICU's normalization data, loaded when the
// collator is opened: ICU keeps a failed load for the rest of the process,
// and a fold that went on without it would leave the text unfolded.
struct Normalizers {
  const icu::Normalizer2* nfkc = nullptr;
  const icu::Normalizer2* nfc = nullptr;
  WidthMappings widths;
};

// The UTF-16 of `utf8` into `s`; invalid bytes become U+FFFD as ICU's own
// conversion makes them, which a text that has any is given to.
Status ToUtf16(std::string_view utf8, icu::UnicodeString* s) {
  const int32_t most = static_cast<int32_t>(utf8.size());  // units <= bytes
  char16_t* units = s->getBuffer(most);
  if (units == nullptr) return MakeError(ErrorNumber::kOutOfMemory);
  int32_t length = 0;
  for (size_t i = 0; i < utf8.size();) {
    char32_t c;
    if (!ReadUtf8(utf8, i, c)) {
      s->releaseBuffer(0);
      *s = icu::UnicodeString::fromUTF8(icu::StringPiece(utf8.data(), most));
      return CheckString(*s);
    }
    if (c < 0x10000) {
      units[length++] = static_cast<char16_t>(c);
    } else {
      units[length++] = U16_LEAD(c);
      units[length++] = U16_TRAIL(c);
    }
  }
  s->releaseBuffer(length);
  return Status::Ok();
}

// FoldWidth for a text with a mapping that is not one unit: each
// character's mapping asked of ICU and appended.
Status FoldWidthAskingEach(const Normalizers& normalizers,
                           icu::UnicodeString* s) {
  icu::UnicodeString out;
  icu::UnicodeString mapping;
  for (int32_t i = 0; i < s->length(); ++i) {
    char16_t c = s->charAt(i);
    int type = MayHaveWidthMapping(c)
                   ? u_getIntPropertyValue(c, UCHAR_DECOMPOSITION_TYPE)
                   : U_DT_NONE;
    if ((type == U_DT_WIDE || type == U_DT_NARROW) &&
        normalizers.nfkc->getRawDecomposition(c, mapping)) {
      KESTROVA_RETURN_IF_ERROR(CheckString(mapping));
      out.append(mapping);
    } else {
      out.append(c);
    }
  }
  KESTROVA_RETURN_IF_ERROR(CheckString(out));
  *s = std::move(out);
  return Status::Ok();
}

// Replaces each character whose compatibility mapping is <wide> or
// <narrow> with that mapping, then composes (ｶ + ﾞ -> カ + U+3099 -> ガ).
Status FoldWidth(const Normalizers& normalizers, icu::UnicodeString* s) {
  const int32_t length = s->length();
  const char16_t* read = s->getBuffer();
  int32_t first = -1;
  bool one_unit_each = true;
  for (int32_t i = 0; i < length; ++i) {
    if (!MayHaveWidthMapping(read[i])) continue;
    if (first < 0) first = i;
    if (normalizers.widths.Of(read[i]) == WidthMappings::kNotOneUnit)
      one_unit_each = false;
  }
  if (first < 0) return Status::Ok();
  if (one_unit_each) {
    char16_t* units = s->getBuffer(-1);  // the text kept, made writable
    if (units == nullptr) return MakeError(ErrorNumber::kOutOfMemory);
    for (int32_t i = first; i < length; ++i) {
      if (!MayHaveWidthMapping(units[i])) continue;
      const char16_t mapping = normalizers.widths.Of(units[i]);
      if (mapping != WidthMappings::kNone) units[i] = mapping;
    }
    s->releaseBuffer(length);
  } else {
    KESTROVA_RETURN_IF_ERROR(FoldWidthAskingEach(normalizers, s));
  }
  UErrorCode status = U_ZERO_ERROR;
  icu::UnicodeString composed = normalizers.nfc->normalize(*s, status);
  if (U_FAILURE(status)) return IcuError(status, "NFC 正規化に失敗しました。");
  KESTROVA_RETURN_IF_ERROR(CheckString(composed));
  *s = std::move(composed);
  return Status::Ok();
}

}  // namespace

bool CaseFoldingKeeps(char16_t c) {
  if (c < 0x80) return c < 'A' || c > 'Z';
  // CJK punctuation, kana, CJK ideographs (extension A, the Yijing
  // hexagrams, the unified ones): no character there has a case.
  return (c >= 0x3000 && c <= 0x30FF) || (c >= 0x3400 && c <= 0x9FFF);
}

namespace {

// Unicode case folding, left out for a text whose every character it
// keeps (case folding maps each character on its own, whatever is around
// it): most names here are kana and kanji alone.
Status FoldCase(icu::UnicodeString* s) {
  const char16_t* units = s->getBuffer();
  const int32_t length = s->length();
  int32_t i = 0;
  while (i < length && CaseFoldingKeeps(units[i])) ++i;
  if (i == length) return Status::Ok();
  s->foldCase(U_FOLD_CASE_DEFAULT);
  return CheckString(*s);
}

bool IsTieBreaker(char16_t c) { return c == kHyphen || c == kApostrophe; }

// FoldKanaType from unit `from` on, for a text with ヷ..ヺ, each of which
// grows it by a voiced mark.
Status FoldKanaTypeGrowing(int32_t from, icu::UnicodeString* s,
                           bool* tie_breakers) {
  for (int32_t i = from; i < s->length(); ++i) {
    char16_t c = s->charAt(i);
    if ((c >= kKatakanaFirst && c <= kKatakanaLast) ||
        c == kKatakanaIterationMark || c == kKatakanaVoicedIterationMark) {
      s->setCharAt(i, static_cast<char16_t>(c - kKatakanaToHiragana));
    } else if (c >= kKatakanaVaFirst && c <= kKatakanaVaLast) {
      s->setCharAt(i, static_cast<char16_t>(c - kKatakanaVaFirst + kKatakanaWa -
                                            kKatakanaToHiragana));
      s->insert(++i, static_cast<char16_t>(kCombiningVoicedMark));
    } else if (IsTieBreaker(c)) {
      *tie_breakers = true;
    }
  }
  return CheckString(*s);
}

// Katakana to hiragana, and whether the text has a hyphen or an
// apostrophe (`tie_breakers`), in one pass.
Status FoldKanaType(icu::UnicodeString* s, bool* tie_breakers) {
  *tie_breakers = false;
  const int32_t length = s->length();
  if (length == 0) return Status::Ok();
  char16_t* units = s->getBuffer(-1);  // the text kept, made writable
  if (units == nullptr) return MakeError(ErrorNumber::kOutOfMemory);
  for (int32_t i = 0; i < length; ++i) {
    const char16_t c = units[i];
    if ((c >= kKatakanaFirst && c <= kKatakanaLast) ||
        c == kKatakanaIterationMark || c == kKatakanaVoicedIterationMark) {
      units[i] = static_cast<char16_t>(c - kKatakanaToHiragana);
    } else if (c >= kKatakanaVaFirst && c <= kKatakanaVaLast) {
      s->releaseBuffer(length);
      return FoldKanaTypeGrowing(i, s, tie_breakers);
    } else if (IsTieBreaker(c)) {
      *tie_breakers = true;
    }
  }
  s->releaseBuffer(length);
  return Status::Ok();
}

// The text as the Windows flags NORM_IGNORECASE | NORM_IGNOREKANATYPE |
// NORM_IGNOREWIDTH see it; `tie_breakers` tells whether it has a hyphen
// or an apostrophe.
Status FoldForCollation(const Normalizers& normalizers, std::string_view utf8,
                        icu::UnicodeString* s, bool* tie_breakers) {
  size_t end = utf8.size();
  while (end > 0 && utf8[end - 1] == ' ') --end;
  KESTROVA_RETURN_IF_ERROR(ToUtf16(utf8.substr(0, end), s));
  KESTROVA_RETURN_IF_ERROR(FoldWidth(normalizers, s));
  KESTROVA_RETURN_IF_ERROR(FoldCase(s));
  return FoldKanaType(s, tie_breakers);
}

class IcuCollator : public Collator {
 public:
  IcuCollator(std::unique_ptr<icu::Collator> collator, Normalizers normalizers,
              std::string locale)
      : collator_(std::move(collator)),
        normalizers_(normalizers),
        locale_(std::move(locale)) {}

  const std::string& locale() const override { return locale_; }

  Status AppendSortKey(std::string_view utf8, std::string* key) const override {
    icu::UnicodeString folded;
    bool tie_breakers = false;
    KESTROVA_RETURN_IF_ERROR(
        FoldForCollation(normalizers_, utf8, &folded, &tie_breakers));
    if (!tie_breakers) return AppendKey(folded, key);
    icu::UnicodeString primary;
    for (int32_t i = 0; i < folded.length(); ++i) {
      char16_t c = folded.charAt(i);
      if (!IsTieBreaker(c)) primary.append(c);
    }
    KESTROVA_RETURN_IF_ERROR(CheckString(primary));
    KESTROVA_RETURN_IF_ERROR(AppendKey(primary, key));
    return AppendKey(folded, key);
  }

 private:
  // Appends the ICU key of `s`, its zero terminator included.
  Status AppendKey(const icu::UnicodeString& s, std::string* key) const {
    uint8_t buffer[128];
    int32_t length = collator_->getSortKey(s, buffer, sizeof buffer);
    if (length > 0 && length <= static_cast<int32_t>(sizeof buffer)) {
      key->append(reinterpret_cast<const char*>(buffer), length);
      return Status::Ok();
    }
    if (length > 0) {
      std::vector<uint8_t> large(length);
      const int32_t made = collator_->getSortKey(s, large.data(), length);
      if (made == length) {
        key->append(reinterpret_cast<const char*>(large.data()), length);
        return Status::Ok();
      }
    }
    // A key always holds its terminator, so no length is a failure, which
    // getSortKey does not name: the same key made again with a status
    // tells which.
    UErrorCode status = U_ZERO_ERROR;
    icu::CollationKey made;
    collator_->getCollationKey(s, made, status);
    if (U_FAILURE(status) || made.isBogus()) {
      return IcuError(U_FAILURE(status) ? status : U_MEMORY_ALLOCATION_ERROR,
                      "ICU が照合キーを作れませんでした。");
    }
    int32_t made_length = 0;
    const uint8_t* bytes = made.getByteArray(made_length);
    key->append(reinterpret_cast<const char*>(bytes), made_length);
    return Status::Ok();
  }

  std::unique_ptr<icu::Collator> collator_;
  Normalizers normalizers_;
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
  const std::string failed = "ICU の照合順序 " + locale + " を使用できません。";
  UErrorCode status = U_ZERO_ERROR;
  Normalizers normalizers;
  normalizers.nfkc = icu::Normalizer2::getNFKCInstance(status);
  normalizers.nfc = icu::Normalizer2::getNFCInstance(status);
  if (U_FAILURE(status)) return IcuError(status, failed);
  KESTROVA_RETURN_IF_ERROR(normalizers.widths.Load(*normalizers.nfkc));
  std::unique_ptr<icu::Collator> collator(
      icu::Collator::createInstance(icu::Locale(locale.c_str()), status));
  if (U_FAILURE(status) || collator == nullptr) {
    return IcuError(U_FAILURE(status) ? status : U_MEMORY_ALLOCATION_ERROR,
                    failed);
  }
  collator->setStrength(icu::Collator::TERTIARY);
  collator->setAttribute(UCOL_NORMALIZATION_MODE, UCOL_ON, status);
  if (U_FAILURE(status)) return IcuError(status, failed);
  return std::unique_ptr<Collator>(std::make_unique<IcuCollator>(
      std::move(collator), normalizers, std::move(locale)));
}

bool NamesMatch(std::string_view a, std::string_view b) {
  if (a == b) return true;
  // Simple (one to one) case folding, as Windows' ordinal ignore-case
  // comparison maps one character to one. Read straight from the UTF-8,
  // so that nothing here can fail for want of memory.
  const int32_t a_length = static_cast<int32_t>(a.size());
  const int32_t b_length = static_cast<int32_t>(b.size());
  int32_t i = 0;
  int32_t j = 0;
  while (i < a_length && j < b_length) {
    UChar32 ca;
    UChar32 cb;
    U8_NEXT_OR_FFFD(a.data(), i, a_length, ca);
    U8_NEXT_OR_FFFD(b.data(), j, b_length, cb);
    if (u_foldCase(ca, U_FOLD_CASE_DEFAULT) !=
        u_foldCase(cb, U_FOLD_CASE_DEFAULT)) {
      return false;
    }
  }
  return i == a_length && j == b_length;
}

}  // namespace kestrova
