#include "platform/jet/recordset.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "platform/jet/corruption.h"

namespace kestrova::jet {
namespace {

// The stored form of a numeric (decimal) value: a sign byte, then the
// unsigned coefficient as four 32-bit little-endian words, the most
// significant word first.
constexpr size_t kNumericSize = 17;
constexpr uint8_t kNumericNegative = 0x80;
constexpr size_t kNumericWords = 4;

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

// The order-preserving bytes of a value that is not text: compared with
// memcmp, they order as Jet orders values of the column's type.
void AppendValueBytes(const Value& value, std::string* out) {
  switch (value.kind) {
    case Value::Kind::kNull:
    case Value::Kind::kText:
      break;
    case Value::Kind::kBoolean:
      AppendInteger(value.integer != 0 ? -1 : 0, out);
      break;
    case Value::Kind::kInteger:
    case Value::Kind::kCurrency:
      AppendInteger(value.integer, out);
      break;
    case Value::Kind::kSingle:
    case Value::Kind::kDouble:
      AppendReal(value.real, out);
      break;
    case Value::Kind::kDateTime:
      AppendReal(DateOnTimeLine(value.real), out);
      break;
    case Value::Kind::kNumeric:
      AppendNumeric(value.text, out);
      break;
    case Value::Kind::kBinary:
    case Value::Kind::kGuid:
      out->append(value.text);
      break;
  }
}

// The distinct values of one key column, each with an id in the order
// first met (0 is Null), and after Rank() each with its rank: 0 for Null,
// then 1, 2, ... in the order of their sort keys, equal keys sharing a
// rank. A value is told apart by its identity: a text by its UTF-8 bytes
// (its sort key is made only once per distinct text, by Rank()), any
// other value by its order-preserving bytes, which are its sort key.
class KeyDictionary {
 public:
  KeyDictionary() : slots_(kInitialSlots, 0) { identities_.emplace_back(); }

  uint32_t Intern(const Value& value) {
    if (value.is_null()) return 0;
    scratch_.clear();
    if (value.kind == Value::Kind::kText) {
      scratch_.push_back(kTextTag);
      scratch_.append(value.text);
    } else {
      scratch_.push_back(kBytesTag);
      AppendValueBytes(value, &scratch_);
    }
    return InternScratch();
  }

  // A value by the bytes it is stored as (see Table::keeps_stored_values);
  // Rank() decodes each distinct one.
  uint32_t InternStored(const std::optional<std::string_view>& stored) {
    if (!stored) return 0;
    scratch_.clear();
    scratch_.push_back(kStoredTag);
    scratch_.append(*stored);
    return InternScratch();
  }

  uint32_t InternScratch() {
    const size_t hash = std::hash<std::string_view>()(scratch_);
    size_t mask = slots_.size() - 1;
    for (size_t i = hash & mask;; i = (i + 1) & mask) {
      const uint32_t id = slots_[i];
      if (id == 0) break;
      if (identities_[id] == scratch_) return id;
    }
    const uint32_t id = static_cast<uint32_t>(identities_.size());
    identities_.push_back(Store(scratch_));
    if (identities_.size() * 2 > slots_.size()) Grow();
    mask = slots_.size() - 1;
    for (size_t i = hash & mask;; i = (i + 1) & mask) {
      if (slots_[i] == 0) {
        slots_[i] = id;
        break;
      }
    }
    return id;
  }

  // Ranks the distinct values by their sort keys, then lets go of them.
  // `decode` turns stored bytes into their value. With `values`, the value
  // of each id is kept there (ids of values that are not text nor stored
  // bytes get none, and the whole is left empty).
  Status Rank(const Collator& collator,
              const std::function<Status(std::string_view, Value*)>& decode,
              std::vector<Value>* values) {
    std::vector<std::pair<std::string, uint32_t>> keyed;
    keyed.reserve(identities_.size() - 1);
    if (values != nullptr) values->assign(identities_.size(), Value::Null());
    Value value;
    for (uint32_t id = 1; id < identities_.size(); ++id) {
      std::string_view identity = identities_[id];
      std::string_view bytes = identity.substr(1);
      std::string key;
      if (values != nullptr && identity[0] == kBytesTag) {
        *values = std::vector<Value>();
        values = nullptr;
      }
      if (identity[0] == kStoredTag) {
        KESTROVA_RETURN_IF_ERROR(decode(bytes, &value));
        if (values != nullptr) (*values)[id] = value;
        if (value.kind == Value::Kind::kText) {
          key = collator.SortKey(value.text);
        } else {
          AppendValueBytes(value, &key);
        }
      } else if (identity[0] == kTextTag) {
        key = collator.SortKey(bytes);
        if (values != nullptr) (*values)[id] = Value::Text(std::string(bytes));
      } else {
        key = std::string(bytes);
      }
      keyed.emplace_back(std::move(key), id);
    }
    std::sort(keyed.begin(), keyed.end());
    ranks_.assign(identities_.size(), 0);
    uint32_t rank = 0;
    for (size_t i = 0; i < keyed.size(); ++i) {
      if (i == 0 || keyed[i].first != keyed[i - 1].first) ++rank;
      ranks_[keyed[i].second] = rank;
    }
    rank_count_ = rank + 1;
    identities_ = std::vector<std::string_view>();
    chunks_ = std::vector<std::unique_ptr<char[]>>();
    slots_ = std::vector<uint32_t>();
    return Status::Ok();
  }

  uint32_t rank(uint32_t id) const { return ranks_[id]; }
  // Distinct values met so far (Null not counted).
  size_t size() const { return identities_.size() - 1; }
  // Ranks run from 0 to rank_count() - 1.
  uint32_t rank_count() const { return rank_count_; }

 private:
  static constexpr char kTextTag = 'T';
  static constexpr char kBytesTag = 'B';
  static constexpr char kStoredTag = 'S';
  static constexpr size_t kInitialSlots = 1024;
  static constexpr size_t kChunkSize = 64 * 1024;

  // A copy of `bytes` that stays where it is while more are stored.
  std::string_view Store(std::string_view bytes) {
    if (chunks_.empty() || chunk_used_ + bytes.size() > chunk_size_) {
      chunk_size_ = std::max(kChunkSize, bytes.size());
      chunks_.push_back(std::make_unique<char[]>(chunk_size_));
      chunk_used_ = 0;
    }
    char* at = chunks_.back().get() + chunk_used_;
    std::memcpy(at, bytes.data(), bytes.size());
    chunk_used_ += bytes.size();
    return std::string_view(at, bytes.size());
  }

  void Grow() {
    std::vector<uint32_t> slots(slots_.size() * 2, 0);
    const size_t mask = slots.size() - 1;
    for (uint32_t id = 1; id < identities_.size(); ++id) {
      const size_t hash = std::hash<std::string_view>()(identities_[id]);
      for (size_t i = hash & mask;; i = (i + 1) & mask) {
        if (slots[i] == 0) {
          slots[i] = id;
          break;
        }
      }
    }
    slots_ = std::move(slots);
  }

  std::vector<std::string_view> identities_;  // by id; [0] stands for Null
  std::vector<std::unique_ptr<char[]>> chunks_;
  size_t chunk_size_ = 0;
  size_t chunk_used_ = 0;
  std::vector<uint32_t> slots_;  // open addressing: id, or 0 for empty
  std::string scratch_;
  std::vector<uint32_t> ranks_;
  uint32_t rank_count_ = 1;
};

struct Term {
  size_t key = 0;  // index into the key columns
  bool descending = false;
};

// Bits needed for the numbers 0 .. count - 1.
int BitsFor(uint64_t count) {
  return count <= 1 ? 0 : std::bit_width(count - 1);
}

// Sorts `keys` as unsigned integers, least significant digit first, eleven
// bits a pass, as many passes as the largest key needs (it takes a second
// buffer of the same size).
void RadixSort(std::vector<uint64_t>* keys) {
  constexpr int kDigitBits = 11;
  constexpr size_t kBuckets = size_t{1} << kDigitBits;
  uint64_t largest = 0;
  for (uint64_t key : *keys) largest = std::max(largest, key);
  const int bits = std::bit_width(largest);
  std::vector<uint64_t> other(keys->size());
  std::vector<size_t> count(kBuckets);
  for (int shift = 0; shift < bits; shift += kDigitBits) {
    std::fill(count.begin(), count.end(), 0);
    for (uint64_t key : *keys) ++count[(key >> shift) & (kBuckets - 1)];
    size_t sum = 0;
    for (size_t& c : count) {
      const size_t here = c;
      c = sum;
      sum += here;
    }
    for (uint64_t key : *keys) {
      other[count[(key >> shift) & (kBuckets - 1)]++] = key;
    }
    keys->swap(other);
  }
}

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
    const Collator& collator, size_t batch_rows) {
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
    KESTROVA_RETURN_IF_ERROR(recordset->StreamNext());
  } else {
    KESTROVA_RETURN_IF_ERROR(
        recordset->Materialize(statement, order_columns, collator, batch_rows));
  }
  return recordset;
}

Status Recordset::Materialize(const SelectStatement& statement,
                              const std::vector<size_t>& order_columns,
                              const Collator& collator, size_t batch_rows) {
  sorted_ = true;
  // The columns whose values each row is keyed by (positions in the
  // table), and the terms of the order over them.
  std::vector<size_t> key_columns;
  std::vector<Term> terms;
  if (statement.distinct) {
    key_columns = selected_;
    for (size_t i = 0; i < order_columns.size(); ++i) {
      terms.push_back(Term{order_columns[i], statement.order_by[i].descending});
    }
    // The selected columns break ties; one already ordered by adds nothing.
    for (size_t i = 0; i < key_columns.size(); ++i) {
      if (std::find(order_columns.begin(), order_columns.end(), i) ==
          order_columns.end()) {
        terms.push_back(Term{i, false});
      }
    }
  } else {
    key_columns = order_columns;
    for (size_t i = 0; i < key_columns.size(); ++i) {
      terms.push_back(Term{i, statement.order_by[i].descending});
    }
  }
  const size_t width = key_columns.size();

  // Text keys are told apart by the bytes they are stored as where the
  // table gives them, so that only distinct texts are decoded; the other
  // key columns are decoded.
  const std::vector<Column>& columns = table_->columns();
  std::vector<size_t> decoded_columns;
  std::vector<size_t> stored_columns;
  std::vector<int> stored_slot(width, -1);  // into stored_columns
  for (size_t k = 0; k < width; ++k) {
    const size_t column = key_columns[k];
    if (table_->keeps_stored_values() && column < columns.size() &&
        columns[column].type == ColumnType::kText) {
      stored_slot[k] = static_cast<int>(stored_columns.size());
      stored_columns.push_back(column);
    } else {
      decoded_columns.push_back(column);
    }
  }

  // One scan: the id of each key value of each row.
  std::vector<KeyDictionary> dictionaries(width);
  std::vector<uint32_t> ids;  // row r's ids at [r * width, (r + 1) * width)
  std::vector<std::optional<std::string_view>> stored;
  size_t rows = 0;
  {
    KESTROVA_ASSIGN_OR_RETURN(std::unique_ptr<RowCursor> scan,
                              table_->ScanColumns(decoded_columns));
    while (true) {
      KESTROVA_ASSIGN_OR_RETURN(bool more, scan->Next());
      if (!more) break;
      if (rows >= UINT32_MAX) {
        return MakeError(ErrorNumber::kReserved, "too many rows to sort");
      }
      ++rows;
      if (!stored_columns.empty()) {
        KESTROVA_RETURN_IF_ERROR(scan->StoredValues(stored_columns, &stored));
      }
      const std::vector<Value>& values = scan->values();
      for (size_t k = 0; k < width; ++k) {
        const size_t column = key_columns[k];
        if (stored_slot[k] >= 0) {
          ids.push_back(dictionaries[k].InternStored(stored[stored_slot[k]]));
        } else {
          ids.push_back(dictionaries[k].Intern(
              column < values.size() ? values[column] : Value::Null()));
        }
      }
    }
  }
  // A key column whose values repeat enough keeps its distinct values, and
  // each delivered row its id, so that the value need not be decoded again
  // from the row: at most one distinct value per kKeptValueRows rows.
  key_of_column_.assign(columns.size(), -1);
  kept_values_.clear();
  std::vector<size_t> kept_keys;  // indexes into key_columns
  for (size_t k = 0; k < width; ++k) {
    const size_t column = key_columns[k];
    std::vector<Value> values;
    const bool keep = column < columns.size() && key_of_column_[column] < 0 &&
                      dictionaries[k].size() * kKeptValueRows <= rows;
    KESTROVA_RETURN_IF_ERROR(dictionaries[k].Rank(
        collator,
        [this, column](std::string_view bytes, Value* value) {
          return table_->DecodeStoredValue(column, bytes, value);
        },
        keep ? &values : nullptr));
    if (keep && !values.empty()) {
      key_of_column_[column] = static_cast<int>(kept_values_.size());
      kept_values_.push_back(std::move(values));
      kept_keys.push_back(k);
    }
  }
  // A term's field: the rank, or for a descending term its mirror (which
  // also puts Null, rank 0, last).
  auto field = [&](size_t row, const Term& term) -> uint64_t {
    const uint32_t rank =
        dictionaries[term.key].rank(ids[row * width + term.key]);
    return term.descending ? dictionaries[term.key].rank_count() - 1 - rank
                           : rank;
  };

  // The kept keys' ids in table order, two bytes each when every kept
  // column has few enough values.
  bool narrow = true;
  for (const std::vector<Value>& values : kept_values_)
    narrow = narrow && values.size() <= 0x10000;
  const size_t kept_width = kept_keys.size();
  IdArray table_ids;
  table_ids.Reset(rows * kept_width, narrow);
  for (size_t r = 0; r < rows; ++r) {
    for (size_t j = 0; j < kept_width; ++j)
      table_ids.Set(r * kept_width + j, ids[r * width + kept_keys[j]]);
  }

  // The rows in order: by the terms, then in table order. `same_as_prior`
  // tells, for DISTINCT, a row whose terms equal those of the row before.
  std::vector<uint32_t> ordered;
  std::vector<bool> same_as_prior;
  int term_bits = 0;
  for (const Term& term : terms)
    term_bits += BitsFor(dictionaries[term.key].rank_count());
  const int row_bits = BitsFor(rows);
  if (term_bits + row_bits <= 64) {
    // The terms and the row number packed in one word, sorted as integers.
    std::vector<uint64_t> packed(rows);
    for (size_t r = 0; r < rows; ++r) {
      uint64_t word = 0;
      for (const Term& term : terms) {
        word = (word << BitsFor(dictionaries[term.key].rank_count())) |
               field(r, term);
      }
      packed[r] = (row_bits == 0 ? word : (word << row_bits)) | r;
    }
    ids = std::vector<uint32_t>();
    RadixSort(&packed);
    ordered.resize(rows);
    const uint64_t row_mask =
        row_bits == 0 ? 0 : (~uint64_t{0} >> (64 - row_bits));
    if (statement.distinct) same_as_prior.resize(rows);
    for (size_t i = 0; i < rows; ++i) {
      ordered[i] = static_cast<uint32_t>(packed[i] & row_mask);
      if (statement.distinct && i > 0) {
        same_as_prior[i] =
            (packed[i] >> row_bits) == (packed[i - 1] >> row_bits);
      }
    }
  } else {
    ordered.resize(rows);
    for (size_t r = 0; r < rows; ++r) ordered[r] = static_cast<uint32_t>(r);
    auto compare = [&](uint32_t a, uint32_t b) {
      for (const Term& term : terms) {
        const uint64_t fa = field(a, term);
        const uint64_t fb = field(b, term);
        if (fa != fb) return fa < fb ? -1 : 1;
      }
      return 0;
    };
    std::sort(ordered.begin(), ordered.end(), [&](uint32_t a, uint32_t b) {
      const int c = compare(a, b);
      return c != 0 ? c < 0 : a < b;
    });
    if (statement.distinct) {
      same_as_prior.resize(rows);
      for (size_t i = 1; i < rows; ++i)
        same_as_prior[i] = compare(ordered[i - 1], ordered[i]) == 0;
    }
  }
  // Equal distinct rows lie side by side, the first in table order first.
  if (statement.distinct) {
    size_t kept = 0;
    for (size_t i = 0; i < rows; ++i) {
      if (!same_as_prior[i]) ordered[kept++] = ordered[i];
    }
    ordered.resize(kept);
    ordered.shrink_to_fit();
  }
  // The kept keys' ids, in delivery order.
  kept_ids_.Reset(ordered.size() * kept_width, narrow);
  for (size_t i = 0; i < ordered.size(); ++i) {
    for (size_t j = 0; j < kept_width; ++j) {
      kept_ids_.Set(i * kept_width + j,
                    table_ids.Get(size_t{ordered[i]} * kept_width + j));
    }
  }
  table_ids = IdArray();
  ids = std::vector<uint32_t>();
  order_ = std::move(ordered);

  batch_rows_ =
      batch_rows != 0
          ? batch_rows
          : std::max(kMinBatchRows,
                     (order_.size() + kMaxBatchPasses - 1) / kMaxBatchPasses);
  position_ = 0;
  return StandOnSortedRow();
}

Status Recordset::LoadBatch(size_t start) {
  const size_t count = std::min(order_.size() - start, batch_rows_);
  // The batch's rows in table order, each with its position in the batch.
  std::vector<uint64_t> by_row(count);
  for (size_t i = 0; i < count; ++i)
    by_row[i] = (uint64_t{order_[start + i]} << 32) | i;
  RadixSort(&by_row);
  for (std::string& block : image_blocks_) block.clear();
  image_block_ = 0;
  image_of_.assign(count, {});
  KESTROVA_ASSIGN_OR_RETURN(std::unique_ptr<RowCursor> scan,
                            table_->ScanColumns({}));
  size_t found = 0;
  for (uint32_t row = 0; found < count; ++row) {
    KESTROVA_ASSIGN_OR_RETURN(bool more, scan->Next());
    if (!more) {
      return Corruption("rows of " + table_->name() +
                        " went missing while it was read");
    }
    if (row != (by_row[found] >> 32)) continue;
    image_.clear();
    KESTROVA_RETURN_IF_ERROR(scan->CopyRow(&image_));
    image_of_[by_row[found] & 0xFFFFFFFF] = KeepImage(image_);
    ++found;
  }
  batch_start_ = start;
  return Status::Ok();
}

std::string_view Recordset::KeepImage(std::string_view image) {
  while (image_block_ < image_blocks_.size() &&
         image_blocks_[image_block_].capacity() -
                 image_blocks_[image_block_].size() <
             image.size()) {
    ++image_block_;
  }
  if (image_block_ == image_blocks_.size()) {
    image_blocks_.emplace_back();
    image_blocks_.back().reserve(std::max(kImageBlockSize, image.size()));
  }
  std::string& block = image_blocks_[image_block_];
  const size_t at = block.size();
  block.append(image);  // within its capacity: the block does not move
  return std::string_view(block).substr(at, image.size());
}

Status Recordset::StandOnSortedRow() {
  on_row_ = false;
  if (position_ >= order_.size()) {
    image_blocks_ = std::vector<std::string>();
    image_of_ = std::vector<std::string_view>();
    return Status::Ok();
  }
  if (position_ == 0 || position_ >= batch_start_ + image_of_.size()) {
    KESTROVA_RETURN_IF_ERROR(LoadBatch(position_));
  }
  // The images lie in table order, the rows come in sorted order: ask for
  // the image a few rows ahead now, so that it is at hand when reached.
  constexpr size_t kPrefetchRows = 8;
  const size_t ahead = position_ - batch_start_ + kPrefetchRows;
  if (ahead < image_of_.size()) __builtin_prefetch(image_of_[ahead].data());
  // Values of the previous row are overwritten as they are decoded.
  const size_t count = table_->columns().size();
  if (row_.size() != count) row_.assign(count, Value::Null());
  decoded_.assign(count, false);
  on_row_ = true;
  return Status::Ok();
}

Result<const Value*> Recordset::value(size_t position) {
  const size_t column = selected_[position];
  if (!sorted_) return &(*current_)[column];
  const int kept = key_of_column_[column];
  if (kept >= 0) {
    const size_t at =
        position_ * kept_values_.size() + static_cast<size_t>(kept);
    return &kept_values_[kept][kept_ids_.Get(at)];
  }
  if (!decoded_[column]) {
    if (std::find(asked_.begin(), asked_.end(), column) == asked_.end())
      asked_.push_back(column);
    to_decode_.clear();
    for (size_t c : asked_) {
      if (!decoded_[c]) to_decode_.push_back(c);
    }
    KESTROVA_RETURN_IF_ERROR(table_->DecodeValues(
        image_of_[position_ - batch_start_], to_decode_, &row_));
    for (size_t c : to_decode_) decoded_[c] = true;
  }
  return &row_[column];
}

Status Recordset::MoveNext() {
  if (table_ == nullptr || !on_row_) return Status::Ok();
  if (sorted_) {
    ++position_;
    return StandOnSortedRow();
  }
  return StreamNext();
}

Status Recordset::StreamNext() {
  on_row_ = false;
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
  on_row_ = true;
  return Status::Ok();
}

void Recordset::Close() {
  on_row_ = false;
  current_ = nullptr;
  cursor_.reset();
  // (Assigning {} would keep the vectors' memory.)
  order_ = std::vector<uint32_t>();
  image_blocks_ = std::vector<std::string>();
  image_of_ = std::vector<std::string_view>();
  kept_values_ = std::vector<std::vector<Value>>();
  kept_ids_ = IdArray();
  key_of_column_.clear();
  row_.clear();
  decoded_.clear();
  columns_.clear();
  selected_.clear();
  table_.reset();
}

}  // namespace kestrova::jet
