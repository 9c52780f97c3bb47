// Collation with the Windows NLS sort keys: LCMapStringEx with the flags
// Jet uses for its own keys, for the locale name of the sort order.

#include <windows.h>

#include <string>
#include <vector>

#include "text/codepage.h"
#include "text/collation.h"
#include "text/wide.h"
#include "text/windows_nls_calls.h"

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

// A failed NLS call as the run reports it: 7 when Windows ran out of
// memory, 3000 for any other failure (with Windows' error code).
Error NlsError(DWORD code) {
  if (code == ERROR_OUTOFMEMORY || code == ERROR_NOT_ENOUGH_MEMORY)
    return MakeError(ErrorNumber::kOutOfMemory);
  return MakeError(
      ErrorNumber::kInternalFault, {},
      "LCMapStringEx が失敗しました (エラー " + std::to_string(code) + ")。");
}

// The second pass wrote another length than the first measured.
Error NlsLengthFault(int measured, int written) {
  return MakeError(ErrorNumber::kInternalFault, {},
                   "LCMapStringEx の長さが一致しません (" +
                       std::to_string(measured) + " と " +
                       std::to_string(written) + ")。");
}

int MapString(const wchar_t* locale_name, DWORD flags, const wchar_t* source,
              int source_length, wchar_t* out, int out_size) {
  return ActiveWindowsNlsCalls().lc_map_string_ex(locale_name, flags, source,
                                                  source_length, out, out_size,
                                                  nullptr, nullptr, 0);
}

// Turns each run of half-width katakana into full-width katakana with
// LCMAP_FULLWIDTH, which composes a kana and its voiced mark (ｶﾞ -> ガ),
// so that NORM_IGNOREWIDTH sees one character either way. Other text is
// left alone: a full-width hyphen or apostrophe would lose the word sort's
// special treatment.
Status ComposeHalfwidthKatakana(const wchar_t* locale_name,
                                std::wstring* text) {
  size_t first = 0;
  while (first < text->size() && !IsHalfwidthKatakana((*text)[first])) ++first;
  if (first == text->size()) return Status::Ok();
  std::wstring out(*text, 0, first);
  size_t i = first;
  while (i < text->size()) {
    if (!IsHalfwidthKatakana((*text)[i])) {
      out.push_back((*text)[i++]);
      continue;
    }
    size_t end = i;
    while (end < text->size() && IsHalfwidthKatakana((*text)[end])) ++end;
    const int length = static_cast<int>(end - i);
    const int size = MapString(locale_name, LCMAP_FULLWIDTH, &(*text)[i],
                               length, nullptr, 0);
    if (size <= 0) return NlsError(GetLastError());
    std::wstring wide(static_cast<size_t>(size), L'\0');
    const int written = MapString(locale_name, LCMAP_FULLWIDTH, &(*text)[i],
                                  length, wide.data(), size);
    if (written <= 0) return NlsError(GetLastError());
    if (written != size) return NlsLengthFault(size, written);
    out.append(wide);
    i = end;
  }
  *text = std::move(out);
  return Status::Ok();
}

class NlsCollator : public Collator {
 public:
  explicit NlsCollator(std::wstring locale_name)
      : locale_name_(std::move(locale_name)),
        locale_(WideToUtf8(locale_name_)) {}

  const std::string& locale() const override { return locale_; }

  Status AppendSortKey(std::string_view utf8, std::string* key) const override {
    std::wstring text = Utf8ToWide(utf8);
    size_t end = text.size();
    while (end > 0 && text[end - 1] == L' ') --end;
    text.resize(end);
    KESTROVA_RETURN_IF_ERROR(
        ComposeHalfwidthKatakana(locale_name_.c_str(), &text));
    // The source may not be empty; a null-terminated empty string may.
    const wchar_t* source = text.c_str();
    int source_length = text.empty() ? -1 : static_cast<int>(text.size());

    // Most keys fit a buffer of their own; a longer one is measured first.
    alignas(wchar_t) char buffer[256];
    int size =
        MapString(locale_name_.c_str(), kSortKeyFlags, source, source_length,
                  reinterpret_cast<LPWSTR>(buffer), sizeof buffer);
    if (size > 0) {
      key->append(buffer, static_cast<size_t>(size));
      return Status::Ok();
    }
    if (GetLastError() != ERROR_INSUFFICIENT_BUFFER)
      return NlsError(GetLastError());
    size = MapString(locale_name_.c_str(), kSortKeyFlags, source, source_length,
                     nullptr, 0);
    if (size <= 0) return NlsError(GetLastError());
    const size_t start = key->size();
    key->resize(start + static_cast<size_t>(size));
    const int written =
        MapString(locale_name_.c_str(), kSortKeyFlags, source, source_length,
                  reinterpret_cast<LPWSTR>(key->data() + start), size);
    if (written != size) {
      const DWORD code = GetLastError();
      key->resize(start);
      return written <= 0 ? NlsError(code) : NlsLengthFault(size, written);
    }
    return Status::Ok();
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

WindowsNlsCalls& ActiveWindowsNlsCalls() {
  static WindowsNlsCalls calls;
  return calls;
}

Result<std::unique_ptr<Collator>> Collator::ForSortOrder(int locale_id) {
  auto collator =
      std::make_unique<NlsCollator>(LocaleNameForSortOrder(locale_id));
  // One key made here, so that a locale Windows cannot sort by fails the
  // open, before the run writes anything.
  std::string key;
  KESTROVA_RETURN_IF_ERROR(collator->AppendSortKey("ｱ", &key));
  return std::unique_ptr<Collator>(std::move(collator));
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
