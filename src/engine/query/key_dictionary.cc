#include "engine/query/key_dictionary.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "engine/query/byte_hash.h"
#include "engine/query/key_coding.h"
#include "engine/query/length_prefix.h"

namespace kestrova::query {

using jet::Value;

KeyDictionary::KeyDictionary(size_t run_bytes)
    : run_bytes_(std::max<size_t>(run_bytes, 1)), slots_(kInitialSlots, 0) {
  identities_.emplace_back();
}

namespace {

// The hash of an identity, its tag and its bytes, mixed once more at the
// end so that the low bits (the slot) depend on every byte.
uint64_t IdentityHash(char tag, std::string_view bytes) {
  const uint64_t seed =
      (static_cast<uint64_t>(static_cast<unsigned char>(tag)) << 56 ^
       bytes.size()) *
      kByteHashMultiplier;
  uint64_t hash = HashBytes(seed, bytes);
  hash *= 0xBF58476D1CE4E5B9u;
  hash ^= hash >> 32;
  return hash;
}

bool IsIdentity(std::string_view identity, char tag, std::string_view bytes) {
  return identity.size() == bytes.size() + 1 && identity[0] == tag &&
         (bytes.empty() ||
          std::memcmp(identity.data() + 1, bytes.data(), bytes.size()) == 0);
}

}  // namespace

uint32_t KeyDictionary::Intern(const Value& value) {
  ++rows_;
  if (value.is_null()) return 0;
  if (value.kind == Value::Kind::kText)
    return InternBytes(kTextTag, value.text);
  scratch_.clear();
  AppendKeyBytes(value, &scratch_);
  return InternBytes(kBytesTag, scratch_);
}

uint32_t KeyDictionary::InternStored(
    const std::optional<std::string_view>& stored) {
  ++rows_;
  if (!stored) return 0;
  return InternBytes(kStoredTag, *stored);
}

uint32_t KeyDictionary::InternBytes(char tag, std::string_view bytes) {
  const uint64_t hash = IdentityHash(tag, bytes);
  size_t mask = slots_.size() - 1;
  for (size_t i = hash & mask;; i = (i + 1) & mask) {
    const uint32_t id = slots_[i];
    if (id == 0) break;
    if (IsIdentity(identities_[id], tag, bytes)) return id;
  }
  const uint32_t id = static_cast<uint32_t>(identities_.size());
  identity_.clear();
  identity_.push_back(tag);
  identity_.append(bytes);
  identities_.push_back(bytes_.Keep(identity_));
  // What the value will take until its run is ranked or spilled: its
  // identity, and about as much again for its sort key; the views of both,
  // its place in the sorted ids and two slots.
  run_bytes_used_ += 2 * identity_.size() + sizeof(std::string_view) +
                     sizeof(size_t) + 3 * sizeof(uint32_t);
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

void KeyDictionary::Grow() {
  std::vector<uint32_t> slots(slots_.size() * 2, 0);
  const size_t mask = slots.size() - 1;
  for (uint32_t id = 1; id < identities_.size(); ++id) {
    const std::string_view identity = identities_[id];
    const uint64_t hash = IdentityHash(identity[0], identity.substr(1));
    for (size_t i = hash & mask;; i = (i + 1) & mask) {
      if (slots[i] == 0) {
        slots[i] = id;
        break;
      }
    }
  }
  slots_ = std::move(slots);
}

namespace {

// The first eight bytes of a sort key as one big-endian integer, a
// shorter key padded with zero bytes: a < b between two prefixes means
// the same of their keys (a key that ends where the other has a byte is
// the lesser), so a sort compares the integers first and the keys' bytes
// only where the prefixes are equal.
uint64_t KeyPrefix(std::string_view key) {
  uint64_t prefix = 0;
  const size_t n = std::min<size_t>(key.size(), 8);
  for (size_t i = 0; i < n; ++i)
    prefix |= uint64_t{static_cast<uint8_t>(key[i])} << (8 * (7 - i));
  return prefix;
}

Error BrokenRun() {
  return InternalError(
      "作業用ファイルに書いた並べ替えの区切りが壊れています。");
}

// One spilled run being merged: its records in key order, each the key's
// length (length_prefix.h), the key and the id
// (four bytes, little-endian).
struct RunCursor {
  RunCursor(SpillFile* file, uint64_t begin, uint64_t end, uint32_t count,
            size_t buffer_size)
      : reader(file, begin, end, buffer_size), left(count) {}

  // Reads the next record; false when the run has none left.
  Result<bool> Next() {
    if (left == 0) {
      if (!reader.at_end()) return BrokenRun();
      return false;
    }
    --left;
    size_t length = 0;
    for (int shift = 0;; shift += 7) {
      if (shift > 28) return BrokenRun();
      KESTROVA_ASSIGN_OR_RETURN(uint8_t byte, reader.ReadByte());
      length |= size_t{byte & 0x7Fu} << shift;
      if ((byte & 0x80) == 0) break;
    }
    KESTROVA_RETURN_IF_ERROR(reader.Read(length, &key));
    prefix = KeyPrefix(key);
    KESTROVA_RETURN_IF_ERROR(reader.Read(4, &id_bytes));
    id = 0;
    for (int i = 3; i >= 0; --i)
      id = id << 8 | static_cast<uint8_t>(id_bytes[static_cast<size_t>(i)]);
    return true;
  }

  SpillReader reader;
  uint32_t left;
  std::string key;
  uint64_t prefix = 0;  // KeyPrefix(key)
  std::string id_bytes;
  uint32_t id = 0;
};

}  // namespace

Status KeyDictionary::MakeSortedKeys(const Collator& collator,
                                     const Decoder& decode,
                                     std::vector<Value>* values,
                                     std::vector<uint32_t>* sorted) {
  const uint32_t count = static_cast<uint32_t>(identities_.size() - 1);
  keys_.clear();
  key_end_.assign(1, 0);
  key_end_.reserve(identities_.size());
  if (values != nullptr) values->assign(identities_.size(), Value::Null());
  Value value;
  for (uint32_t id = 1; id <= count; ++id) {
    std::string_view identity = identities_[id];
    std::string_view bytes = identity.substr(1);
    if (values != nullptr && identity[0] == kBytesTag) {
      *values = std::vector<Value>();
      values = nullptr;
    }
    if (identity[0] == kStoredTag) {
      KESTROVA_RETURN_IF_ERROR(decode(bytes, &value));
      if (values != nullptr) (*values)[id] = value;
      if (value.kind == Value::Kind::kText) {
        KESTROVA_RETURN_IF_ERROR(collator.AppendSortKey(value.text, &keys_));
      } else {
        scratch_.clear();
        AppendKeyBytes(value, &scratch_);
        keys_ += scratch_;
      }
    } else if (identity[0] == kTextTag) {
      KESTROVA_RETURN_IF_ERROR(collator.AppendSortKey(bytes, &keys_));
      if (values != nullptr) (*values)[id] = Value::Text(std::string(bytes));
    } else {
      keys_.append(bytes);
    }
    key_end_.push_back(keys_.size());
  }
  // Each id beside its key's prefix: most comparisons end at the
  // integers, in the array being sorted, without reaching the keys.
  std::vector<std::pair<uint64_t, uint32_t>> order(count);
  for (uint32_t id = 1; id <= count; ++id)
    order[id - 1] = {KeyPrefix(KeyOf(id)), id};
  std::sort(order.begin(), order.end(),
            [this](const std::pair<uint64_t, uint32_t>& a,
                   const std::pair<uint64_t, uint32_t>& b) {
              if (a.first != b.first) return a.first < b.first;
              const int c = KeyOf(a.second).compare(KeyOf(b.second));
              return c != 0 ? c < 0 : a.second < b.second;
            });
  sorted->resize(count);
  for (uint32_t i = 0; i < count; ++i) (*sorted)[i] = order[i].second;
  return Status::Ok();
}

void KeyDictionary::ClearRun() {
  identities_ = std::vector<std::string_view>();
  identities_.emplace_back();
  bytes_.Release();
  slots_.assign(kInitialSlots, 0);
  slots_.shrink_to_fit();
  keys_ = std::string();
  key_end_ = std::vector<size_t>();
  run_bytes_used_ = 0;
}

Status KeyDictionary::CloseRun(const Collator& collator, const Decoder& decode,
                               SpillWriter* spill) {
  if (spill == nullptr)
    return InternalError("並べ替えの区切りを書く作業用ファイルがありません。");
  std::vector<uint32_t> sorted;
  KESTROVA_RETURN_IF_ERROR(MakeSortedKeys(collator, decode, nullptr, &sorted));
  Run run;
  run.first_row = run_first_row_;
  run.values = static_cast<uint32_t>(sorted.size());
  run.begin = spill->end();
  std::string record;
  for (uint32_t id : sorted) {
    const std::string_view key = KeyOf(id);
    record.clear();
    AppendLength(key.size(), &record);
    record.append(key);
    for (int i = 0; i < 4; ++i)
      record.push_back(static_cast<char>(id >> (8 * i)));
    KESTROVA_RETURN_IF_ERROR(spill->Write(record));
  }
  run.end = spill->end();
  runs_.push_back(std::move(run));
  ClearRun();
  run_first_row_ = rows_;
  return Status::Ok();
}

Status KeyDictionary::Rank(const Collator& collator, const Decoder& decode,
                           SpillWriter* spill, std::vector<Value>* values) {
  if (runs_.empty()) {
    std::vector<uint32_t> sorted;
    KESTROVA_RETURN_IF_ERROR(MakeSortedKeys(collator, decode, values, &sorted));
    Run run;
    run.values = static_cast<uint32_t>(sorted.size());
    ranks_.assign(identities_.size(), 0);
    uint32_t rank = 0;
    for (size_t i = 0; i < sorted.size(); ++i) {
      if (i == 0 || KeyOf(sorted[i]) != KeyOf(sorted[i - 1])) ++rank;
      ranks_[sorted[i]] = rank;
    }
    rank_count_ = rank + 1;
    runs_.push_back(std::move(run));
    ClearRun();
    identities_ = std::vector<std::string_view>();
    slots_ = std::vector<uint32_t>();
    return Status::Ok();
  }
  if (values != nullptr) *values = std::vector<Value>();
  if (rows_ > run_first_row_)
    KESTROVA_RETURN_IF_ERROR(CloseRun(collator, decode, spill));
  identities_ = std::vector<std::string_view>();
  slots_ = std::vector<uint32_t>();
  return MergeRuns(spill);
}

Status KeyDictionary::MergeRuns(SpillWriter* spill) {
  if (spill == nullptr)
    return InternalError("並べ替えの区切りを書く作業用ファイルがありません。");
  KESTROVA_RETURN_IF_ERROR(spill->Flush());
  // The runs share the budget for their read buffers.
  const size_t buffer_size =
      std::max<size_t>(4096, run_bytes_ / std::max<size_t>(runs_.size(), 1));
  std::vector<RunCursor> cursors;
  cursors.reserve(runs_.size());
  std::vector<size_t> heap;  // of cursors, the least key on top
  auto greater = [&cursors](size_t a, size_t b) {
    if (cursors[a].prefix != cursors[b].prefix)
      return cursors[a].prefix > cursors[b].prefix;
    const int c = cursors[a].key.compare(cursors[b].key);
    return c != 0 ? c > 0 : a > b;
  };
  // One array for every run's ranks, rather than one each: freed at once,
  // it goes back to the system whole.
  size_t total = 0;
  for (Run& run : runs_) {
    run.ranks_at = total;
    total += size_t{run.values} + 1;
  }
  ranks_.assign(total, 0);
  for (Run& run : runs_) {
    cursors.emplace_back(spill->file(), run.begin, run.end, run.values,
                         buffer_size);
    KESTROVA_ASSIGN_OR_RETURN(bool more, cursors.back().Next());
    if (more) heap.push_back(cursors.size() - 1);
  }
  std::make_heap(heap.begin(), heap.end(), greater);
  std::string last_key;
  uint32_t rank = 0;
  while (!heap.empty()) {
    std::pop_heap(heap.begin(), heap.end(), greater);
    const size_t c = heap.back();
    RunCursor& cursor = cursors[c];
    if (rank == 0 || cursor.key != last_key) {
      ++rank;
      last_key = cursor.key;
    }
    const Run& run = runs_[c];
    if (cursor.id == 0 || cursor.id > run.values ||
        ranks_[run.ranks_at + cursor.id] != 0) {
      return BrokenRun();
    }
    ranks_[run.ranks_at + cursor.id] = rank;
    KESTROVA_ASSIGN_OR_RETURN(bool more, cursor.Next());
    if (more) {
      std::push_heap(heap.begin(), heap.end(), greater);
    } else {
      heap.pop_back();
    }
  }
  rank_count_ = rank + 1;
  return Status::Ok();
}

Status KeyDictionary::RankIds(uint32_t* ids, size_t stride, size_t rows) const {
  if (rows != rows_ || runs_.empty())
    return InternalError("並べ替えの順位を求める行の数が合いません。");
  size_t run = 0;
  for (size_t r = 0; r < rows; ++r) {
    while (run + 1 < runs_.size() && runs_[run + 1].first_row <= r) ++run;
    const Run& at = runs_[run];
    uint32_t& id = ids[r * stride];
    if (id > at.values)
      return InternalError("並べ替えの区切りにない値の番号です。");
    id = ranks_[at.ranks_at + id];
  }
  return Status::Ok();
}

}  // namespace kestrova::query
