#include "platform/jet/recordset.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>

namespace kestrova::jet {
namespace {

// The stored form of a numeric (decimal) value: a sign byte, then the
// unsigned coefficient as four 32-bit little-endian words, the most
// significant word first.
constexpr size_t kNumericSize = 17;
constexpr uint8_t kNumericNegative = 0x80;
constexpr size_t kNumericWords = 4;

// The sort keys of all rows stand in one buffer, so that a row costs a few
// bytes beyond its keys. Each row's keys follow one another, one part per
// key column: a 4-byte length (kNullKey for Null) and that many bytes,
// ordered by memcmp. A column holds values of one kind, so only byte
// strings of one kind are ever compared.
constexpr uint32_t kNullKey = 0xFFFFFFFF;
constexpr size_t kKeyLengthSize = 4;

struct KeyView {
  bool null = true;
  std::string_view bytes;
};

void AppendBigEndian(uint64_t v, std::string* out) {
  for (int shift = 56; shift >= 0; shift -= 8) {
    out->push_back(static_cast<char>((v >> shift) & 0xFF));
  }
}

// Two's complement with the sign bit flipped orders as unsigned.
void AppendInteger(int64_t v, std::string* out) {
  AppendBigEndian(static_cast<uint64_t>(v) ^ (uint64_t{1} << 63), out);
}

// IEEE 754 bits, with all bits flipped for negatives and only the sign bit
// for the rest, order as unsigned. -0 counts as 0.
void AppendReal(double v, std::string* out) {
  if (v == 0) v = 0;
  uint64_t bits = std::bit_cast<uint64_t>(v);
  bits = (bits & (uint64_t{1} << 63)) ? ~bits : bits ^ (uint64_t{1} << 63);
  AppendBigEndian(bits, out);
}

// Jet stores a date as days since 1899-12-30 with the time of day as the
// fraction, counted forwards from the day even below zero: -1.25 is
// 1899-12-29 06:00, later than -1.0. Unfold that into a plain time line.
double DateOnTimeLine(double stored) {
  if (stored >= 0 || !std::isfinite(stored)) return stored;
  double day = std::trunc(stored);
  return day + (day - stored);
}

void AppendNumeric(const std::string& stored, std::string* out) {
  if (stored.size() != kNumericSize) {
    out->append(stored);
    return;
  }
  std::string magnitude;
  bool zero = true;
  for (size_t word = 0; word < kNumericWords; ++word) {
    for (int byte = 3; byte >= 0; --byte) {
      char b = stored[1 + word * 4 + byte];
      zero = zero && b == 0;
      magnitude.push_back(b);
    }
  }
  bool negative = !zero && (static_cast<uint8_t>(stored[0]) & kNumericNegative);
  out->push_back(negative ? 0 : 1);
  if (negative) {
    for (char& b : magnitude) b = static_cast<char>(~b);
  }
  out->append(magnitude);
}

// Appends the key part of `value` to `arena`.
void AppendKey(const Value& value, const Collator& collator,
               std::string* arena) {
  size_t length_at = arena->size();
  arena->append(kKeyLengthSize, '\0');
  size_t start = arena->size();
  switch (value.kind) {
    case Value::Kind::kNull:
      break;
    case Value::Kind::kText:
      arena->append(collator.SortKey(value.text));
      break;
    case Value::Kind::kBoolean:
      AppendInteger(value.integer != 0 ? -1 : 0, arena);
      break;
    case Value::Kind::kInteger:
    case Value::Kind::kCurrency:
      AppendInteger(value.integer, arena);
      break;
    case Value::Kind::kSingle:
    case Value::Kind::kDouble:
      AppendReal(value.real, arena);
      break;
    case Value::Kind::kDateTime:
      AppendReal(DateOnTimeLine(value.real), arena);
      break;
    case Value::Kind::kNumeric:
      AppendNumeric(value.text, arena);
      break;
    case Value::Kind::kBinary:
    case Value::Kind::kGuid:
      arena->append(value.text);
      break;
  }
  uint32_t length =
      value.is_null() ? kNullKey : static_cast<uint32_t>(arena->size() - start);
  std::memcpy(arena->data() + length_at, &length, kKeyLengthSize);
}

// The key part at `offset`; moves `offset` past it.
KeyView NextKey(std::string_view arena, size_t* offset) {
  uint32_t length;
  std::memcpy(&length, arena.data() + *offset, kKeyLengthSize);
  *offset += kKeyLengthSize;
  if (length == kNullKey) return KeyView{};
  KeyView key{false, arena.substr(*offset, length)};
  *offset += length;
  return key;
}

// The `index`th key part of the keys at `offset`.
KeyView KeyAt(std::string_view arena, size_t offset, size_t index) {
  for (size_t i = 0; i < index; ++i) NextKey(arena, &offset);
  return NextKey(arena, &offset);
}

// Null first; otherwise by bytes.
int CompareKeys(const KeyView& a, const KeyView& b) {
  if (a.null || b.null) return a.null == b.null ? 0 : (a.null ? -1 : 1);
  int c = a.bytes.compare(b.bytes);
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

struct Entry {
  RowLocator locator;
  uint32_t ordinal = 0;   // position in table order
  size_t key_offset = 0;  // where its keys start in the arena
  size_t key_end = 0;     // and end
};

struct Term {
  size_t key = 0;  // index into Entry::keys
  bool descending = false;
};

Result<size_t> FindColumn(const std::vector<Column>& columns,
                          std::string_view name) {
  for (size_t i = 0; i < columns.size(); ++i) {
    if (NamesMatch(columns[i].name, name)) return i;
  }
  return MakeError(ErrorNumber::kTooFewParameters, name);
}

}  // namespace

Recordset::~Recordset() = default;

Result<std::unique_ptr<Recordset>> Recordset::Open(
    const SelectStatement& statement, std::unique_ptr<Table> table,
    const Collator& collator) {
  std::unique_ptr<Recordset> recordset(new Recordset());
  recordset->table_ = std::move(table);
  const std::vector<Column>& columns = recordset->table_->columns();

  if (statement.all_columns) {
    for (size_t i = 0; i < columns.size(); ++i)
      recordset->selected_.push_back(i);
  } else {
    for (const std::string& name : statement.columns) {
      KESTROVA_ASSIGN_OR_RETURN(size_t position, FindColumn(columns, name));
      recordset->selected_.push_back(position);
    }
  }
  for (size_t position : recordset->selected_) {
    recordset->columns_.push_back(&columns[position]);
  }

  // ORDER BY columns: positions in the table, or, under DISTINCT, in the
  // select list.
  std::vector<size_t> order_columns;
  for (const OrderTerm& term : statement.order_by) {
    KESTROVA_ASSIGN_OR_RETURN(size_t position,
                              FindColumn(columns, term.column));
    if (statement.distinct) {
      auto it = std::find(recordset->selected_.begin(),
                          recordset->selected_.end(), position);
      if (it == recordset->selected_.end()) {
        return MakeError(ErrorNumber::kOrderByConflictsWithDistinct,
                         term.column);
      }
      position = static_cast<size_t>(it - recordset->selected_.begin());
    }
    order_columns.push_back(position);
  }

  if (statement.order_by.empty() && !statement.distinct) {
    KESTROVA_ASSIGN_OR_RETURN(recordset->cursor_, recordset->table_->Scan());
    KESTROVA_RETURN_IF_ERROR(recordset->MoveNext());
  } else {
    KESTROVA_RETURN_IF_ERROR(
        recordset->Materialize(statement, order_columns, collator));
  }
  return recordset;
}

Status Recordset::Materialize(const SelectStatement& statement,
                              const std::vector<size_t>& order_columns,
                              const Collator& collator) {
  sorted_ = true;
  // The columns whose keys each entry keeps, and the terms of the order.
  std::vector<size_t> key_columns;
  std::vector<Term> terms;
  if (statement.distinct) {
    key_columns = selected_;
    for (size_t i = 0; i < order_columns.size(); ++i) {
      terms.push_back(Term{order_columns[i], statement.order_by[i].descending});
    }
    for (size_t i = 0; i < key_columns.size(); ++i)
      terms.push_back(Term{i, false});
  } else {
    key_columns = order_columns;
    for (size_t i = 0; i < key_columns.size(); ++i) {
      terms.push_back(Term{i, statement.order_by[i].descending});
    }
  }

  std::vector<Entry> entries;
  std::string arena;
  {
    KESTROVA_ASSIGN_OR_RETURN(std::unique_ptr<RowCursor> scan, table_->Scan());
    while (true) {
      KESTROVA_ASSIGN_OR_RETURN(bool more, scan->Next());
      if (!more) break;
      Entry entry;
      entry.locator = scan->locator();
      entry.ordinal = static_cast<uint32_t>(entries.size());
      entry.key_offset = arena.size();
      const std::vector<Value>& values = scan->values();
      for (size_t column : key_columns) {
        AppendKey(column < values.size() ? values[column] : Value::Null(),
                  collator, &arena);
      }
      entry.key_end = arena.size();
      entries.push_back(entry);
    }
  }

  std::string_view keys = arena;
  std::sort(entries.begin(), entries.end(),
            [&terms, keys](const Entry& a, const Entry& b) {
              for (const Term& term : terms) {
                int c = CompareKeys(KeyAt(keys, a.key_offset, term.key),
                                    KeyAt(keys, b.key_offset, term.key));
                if (c != 0) return term.descending ? c > 0 : c < 0;
              }
              return a.ordinal < b.ordinal;
            });

  locators_.reserve(entries.size());
  std::string_view previous;
  bool first = true;
  for (const Entry& entry : entries) {
    std::string_view key =
        keys.substr(entry.key_offset, entry.key_end - entry.key_offset);
    // Equal distinct keys lie side by side, the first in table order first;
    // equal parts encode to equal bytes.
    if (statement.distinct && !first && key == previous) continue;
    locators_.push_back(entry.locator);
    previous = key;
    first = false;
  }
  locators_.shrink_to_fit();
  entries = {};
  arena = {};

  return ReadSortedRow();
}

Status Recordset::ReadSortedRow() {
  current_ = nullptr;
  if (next_ >= locators_.size()) return Status::Ok();
  KESTROVA_RETURN_IF_ERROR(table_->ReadRow(locators_[next_], &row_));
  ++next_;
  if (row_.size() < table_->columns().size())
    row_.resize(table_->columns().size());
  current_ = &row_;
  return Status::Ok();
}

Status Recordset::MoveNext() {
  if (table_ == nullptr) return Status::Ok();
  if (sorted_) return ReadSortedRow();
  current_ = nullptr;
  KESTROVA_ASSIGN_OR_RETURN(bool more, cursor_->Next());
  if (!more) return Status::Ok();
  current_ = &cursor_->values();
  if (current_->size() < table_->columns().size()) {
    // A cursor owes a value per column; should one give fewer, the rest
    // read as Null rather than past the end.
    row_ = *current_;
    row_.resize(table_->columns().size());
    current_ = &row_;
  }
  return Status::Ok();
}

void Recordset::Close() {
  current_ = nullptr;
  cursor_.reset();
  locators_.clear();
  locators_.shrink_to_fit();
  row_.clear();
  columns_.clear();
  selected_.clear();
  table_.reset();
}

}  // namespace kestrova::jet
