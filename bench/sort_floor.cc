/*
 * Each text becomes an ICU sort key, a byte string whose plain byte order is the collation order,
 * so the collator does not run inside a sort. SortFloor first gives each distinct group text a key
 * and turns the sorted keys into integer ranks; it then keys the name in each row and sorts on
 * rank, name key and row number. The keys lie end to end in one growing buffer and are referred to
 * by offset. ParseFloorLine makes the input rows from printed lines.
 */
#include "bench/sort_floor.h"

#include <unicode/coll.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <unordered_map>

namespace kestrova::bench {
namespace {

// Katakana U+30A1..U+30F6 and the iteration marks U+30FD, U+30FE sit 0x60
// above their hiragana.
icu::UnicodeString Folded(std::string_view utf8) {
  while (!utf8.empty() && utf8.back() == ' ') utf8.remove_suffix(1);
  icu::UnicodeString s = icu::UnicodeString::fromUTF8(
      icu::StringPiece(utf8.data(), static_cast<int32_t>(utf8.size())));
  s.foldCase(U_FOLD_CASE_DEFAULT);
  for (int32_t i = 0; i < s.length(); ++i) {
    const char16_t c = s.charAt(i);
    // U+30A1 becomes U+3041 and U+30FD becomes U+309D. The long vowel mark U+30FC lies between the
    // two ranges and stays as it is.
    if ((c >= 0x30A1 && c <= 0x30F6) || c == 0x30FD || c == 0x30FE) {
      s.setCharAt(i, static_cast<char16_t>(c - 0x60));
    }
  }
  return s;
}

// Every key of the run in one buffer, each by its offset and length.
class Keys {
 public:
  explicit Keys(const icu::Collator& collator) : collator_(collator) {}

  struct Span {
    // An offset rather than a pointer, because a later Add may reallocate the buffer.
    uint64_t offset;
    uint32_t length;
  };

  // Tries 128 bytes first. getSortKey returns the length the whole key needs, so a longer key is
  // made a second time in a buffer of that size, and the last resize gives back what a shorter one
  // left over.
  Span Add(const std::optional<std::string>& text) {
    // The span has length 0, while the key of an empty text still holds ICU's terminating zero
    // byte, so Null also sorts before "".
    if (!text) return {bytes_.size(), 0};  // Null: before every key
    const icu::UnicodeString folded = Folded(*text);
    const uint64_t offset = bytes_.size();
    bytes_.resize(offset + 128);
    int32_t length = collator_.getSortKey(
        folded, reinterpret_cast<uint8_t*>(&bytes_[offset]), 128);
    if (length > 128) {
      bytes_.resize(offset + length);
      collator_.getSortKey(folded, reinterpret_cast<uint8_t*>(&bytes_[offset]),
                           length);
    }
    bytes_.resize(offset + length);
    return {offset, static_cast<uint32_t>(length)};
  }

  // The key's first 8 bytes as a big-endian integer, zeros past its end:
  // prefixes compare as the keys do, up to a tie.
  uint64_t Prefix(Span a) const {
    uint64_t prefix = 0;
    for (uint32_t i = 0; i < 8; ++i) {
      const uint8_t byte =
          i < a.length ? static_cast<uint8_t>(bytes_[a.offset + i]) : 0;
      // A two-byte key 2A 05 gives 0x2A05000000000000. Equal prefixes settle nothing, since the
      // keys may differ from the ninth byte on.
      prefix = prefix << 8 | byte;
    }
    return prefix;
  }

  int Compare(Span a, Span b) const {
    const int c =
        std::memcmp(bytes_.data() + a.offset, bytes_.data() + b.offset,
                    std::min(a.length, b.length));
    if (c != 0) return c;
    // When one key is the start of the other, the shorter comes first.
    return a.length < b.length ? -1 : a.length > b.length ? 1 : 0;
  }

 private:
  const icu::Collator& collator_;
  std::string bytes_;
};

}  // namespace

FloorOrder SortFloor(const std::vector<FloorRow>& rows) {
  FloorOrder order;
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::Collator> collator(
      icu::Collator::createInstance(icu::Locale("ja"), status));
  if (U_SUCCESS(status)) {
    collator->setStrength(icu::Collator::TERTIARY);
    collator->setAttribute(UCOL_NORMALIZATION_MODE, UCOL_ON, status);
  }
  if (U_FAILURE(status) || collator == nullptr) {
    order.error = std::string("ICU's collator for ja: ") + u_errorName(status);
    return order;
  }
  Keys keys(*collator);

  // The groups: one key per distinct text, then one rank per distinct key.
  struct Group {
    uint32_t first_row;
    Keys::Span key;
  };
  std::vector<Group> groups;
  // Row and group numbers are 32 bits wide, with UINT32_MAX kept to mean "no group yet", so the
  // row count must stay below that.
  std::vector<uint32_t> group_of_row(rows.size());
  // The map's views point into the strings of `rows`, which must not change while it is in use.
  std::unordered_map<std::string_view, uint32_t> group_by_text;
  uint32_t null_group = UINT32_MAX;
  for (uint32_t i = 0; i < rows.size(); ++i) {
    const std::optional<std::string>& group = rows[i].group;
    // Null has a slot of its own outside the map, which keeps it apart from the empty text.
    uint32_t* slot =
        group ? &group_by_text.try_emplace(*group, UINT32_MAX).first->second
              : &null_group;
    if (*slot == UINT32_MAX) {
      *slot = static_cast<uint32_t>(groups.size());
      groups.push_back({i, keys.Add(group)});
    }
    group_of_row[i] = *slot;
  }
  std::vector<uint32_t> by_key(groups.size());
  for (uint32_t g = 0; g < groups.size(); ++g) by_key[g] = g;
  std::sort(by_key.begin(), by_key.end(), [&](uint32_t a, uint32_t b) {
    const int c = keys.Compare(groups[a].key, groups[b].key);
    // Among equal keys the earliest row leads, and the loop below takes that row to stand for the
    // group.
    return c != 0 ? c < 0 : groups[a].first_row < groups[b].first_row;
  });
  std::vector<uint32_t> rank(groups.size());
  for (size_t k = 0; k < by_key.size(); ++k) {
    // Different texts with one key share a rank. If "ob" first appears in row 2 and "OB" in row 4,
    // both get the same rank and only row 2 enters order.groups.
    const bool same = k > 0 && keys.Compare(groups[by_key[k - 1]].key,
                                            groups[by_key[k]].key) == 0;
    if (!same) order.groups.push_back(groups[by_key[k]].first_row);
    rank[by_key[k]] = static_cast<uint32_t>(order.groups.size() - 1);
  }

  // The rows: (group rank, name key, row), the key's prefix compared
  // first.
  struct Entry {
    uint32_t group;
    uint32_t row;
    uint64_t prefix;
    Keys::Span name;
  };
  std::vector<Entry> entries(rows.size());
  for (uint32_t i = 0; i < rows.size(); ++i) {
    const Keys::Span name = keys.Add(rows[i].name);
    entries[i] = {rank[group_of_row[i]], i, keys.Prefix(name), name};
  }
  std::sort(entries.begin(), entries.end(),
            [&](const Entry& a, const Entry& b) {
              if (a.group != b.group) return a.group < b.group;
              if (a.prefix != b.prefix) return a.prefix < b.prefix;
              const int c = keys.Compare(a.name, b.name);
              // The row number makes the order total; std::sort alone does not keep tied rows in
              // table order.
              return c != 0 ? c < 0 : a.row < b.row;
            });
  order.rows.reserve(entries.size());
  for (const Entry& entry : entries) order.rows.push_back(entry.row);
  return order;
}

FloorRow ParseFloorLine(std::string_view line) {
  auto field = [](std::string_view text) -> std::optional<std::string> {
    if (text == "\\N") return std::nullopt;
    return std::string(text);
  };
  const size_t first = line.find('\t');
  FloorRow row;
  // Without a TAB, `first` is npos and substr takes the whole line as the group; the name is then
  // Null.
  row.group = field(line.substr(0, first));
  if (first != std::string_view::npos) {
    const std::string_view rest = line.substr(first + 1);
    row.name = field(rest.substr(0, rest.find('\t')));
  } else {
    row.name = std::nullopt;
  }
  return row;
}

}  // namespace kestrova::bench
