// Collation with the Windows NLS sort keys: LCMapStringEx with the flags
// Jet uses for its own keys, for the locale name of the sort order.

#include <windows.h>

#include <string>
#include <vector>

#include "text/codepage.h"
#include "text/collation.h"
#include "text/wide.h"

namespace kestrova {
namespace {

constexpr wchar_t kGeneralLocaleName[] = L"en-US";
// Half-width katakana and punctuation; their voiced marks are characters
// of their own (ｶﾞ is two).
constexpr wchar_t kHalfwidthKatakanaFirst = 0xFF61;
constexpr wchar_t kHalfwidthKatakanaLast = 0xFF9F;
constexpr DWORD kSortKeyFlags =
    LCMAP_SORTKEY | NORM_IGNORECASE | NORM_IGNOREKANATYPE | NORM_IGNOREWIDTH;

bool IsHalfwidthKatakana(wchar_t c) {
  return c >= kHalfwidthKatakanaFirst && c <= kHalfwidthKatakanaLast;
}

// Turns each run of half-width katakana into full-width katakana with
// LCMAP_FULLWIDTH, which composes a kana and its voiced mark (ｶﾞ -> ガ),
// so that NORM_IGNOREWIDTH sees one character either way. Other text is
// left alone: a full-width hyphen or apostrophe would lose the word sort's
// special treatment.
std::wstring ComposeHalfwidthKatakana(const wchar_t* locale_name,
                                      const std::wstring& text) {
  std::wstring out;
  size_t i = 0;
  while (i < text.size()) {
    if (!IsHalfwidthKatakana(text[i])) {
      out.push_back(text[i++]);
      continue;
    }
    size_t end = i;
    while (end < text.size() && IsHalfwidthKatakana(text[end])) ++end;
    int length = static_cast<int>(end - i);
    int size = LCMapStringEx(locale_name, LCMAP_FULLWIDTH, &text[i], length,
                             nullptr, 0, nullptr, nullptr, 0);
    std::wstring wide(size > 0 ? static_cast<size_t>(size) : 0, L'\0');
    if (size > 0) {
      size = LCMapStringEx(locale_name, LCMAP_FULLWIDTH, &text[i], length,
                           wide.data(), size, nullptr, nullptr, 0);
    }
    if (size > 0) {
      out.append(wide, 0, static_cast<size_t>(size));
    } else {
      out.append(text, i, end - i);
    }
    i = end;
  }
  return out;
}

class NlsCollator : public Collator {
 public:
  explicit NlsCollator(std::wstring locale_name)
      : locale_name_(std::move(locale_name)),
        locale_(WideToUtf8(locale_name_)) {}

  const std::string& locale() const override { return locale_; }

  std::string SortKey(std::string_view utf8) const override {
    std::wstring text = Utf8ToWide(utf8);
    size_t end = text.size();
    while (end > 0 && text[end - 1] == L' ') --end;
    text.resize(end);
    text = ComposeHalfwidthKatakana(locale_name_.c_str(), text);
    // The source may not be empty; a null-terminated empty string may.
    const wchar_t* source = text.c_str();
    int source_length = text.empty() ? -1 : static_cast<int>(text.size());

    // Most keys fit a buffer of their own; a longer one is measured first.
    alignas(wchar_t) char buffer[256];
    int size = LCMapStringEx(locale_name_.c_str(), kSortKeyFlags, source,
                             source_length, reinterpret_cast<LPWSTR>(buffer),
                             sizeof buffer, nullptr, nullptr, 0);
    if (size > 0) return std::string(buffer, static_cast<size_t>(size));
    size = LCMapStringEx(locale_name_.c_str(), kSortKeyFlags, source,
                         source_length, nullptr, 0, nullptr, nullptr, 0);
    if (size > 0) {
      std::string key(static_cast<size_t>(size), '\0');
      size = LCMapStringEx(locale_name_.c_str(), kSortKeyFlags, source,
                           source_length, reinterpret_cast<LPWSTR>(key.data()),
                           size, nullptr, nullptr, 0);
      if (size > 0) {
        key.resize(static_cast<size_t>(size));
        return key;
      }
    }
    // LCMapStringEx does not fail on a valid locale and text; should it
    // still fail, order by code unit so that the sort stays total.
    std::string key;
    for (wchar_t c : text) {
      key.push_back(static_cast<char>((c >> 8) & 0xFF));
      key.push_back(static_cast<char>(c & 0xFF));
    }
    return key;
  }

 private:
  std::wstring locale_name_;
  std::string locale_;
};

std::wstring LocaleNameForSortOrder(int locale_id) {
  wchar_t name[LOCALE_NAME_MAX_LENGTH] = {};
  if (locale_id > 0 &&
      LCIDToLocaleName(static_cast<LCID>(locale_id), name,
                       LOCALE_NAME_MAX_LENGTH, 0) > 0 &&
      IsValidLocaleName(name)) {
    return name;
  }
  return kGeneralLocaleName;
}

}  // namespace

Result<std::unique_ptr<Collator>> Collator::ForSortOrder(int locale_id) {
  return std::unique_ptr<Collator>(
      std::make_unique<NlsCollator>(LocaleNameForSortOrder(locale_id)));
}

bool NamesMatch(std::string_view a, std::string_view b) {
  if (a == b) return true;
  std::wstring wa = Utf8ToWide(a);
  std::wstring wb = Utf8ToWide(b);
  return CompareStringOrdinal(wa.c_str(), static_cast<int>(wa.size()),
                              wb.c_str(), static_cast<int>(wb.size()),
                              TRUE) == CSTR_EQUAL;
}

}  // namespace kestrova
