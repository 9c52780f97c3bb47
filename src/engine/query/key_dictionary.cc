/*
 * Gives the distinct values of a key column small ids through a hash table, then turns those ids
 * into ranks in sort-key order. Rows are interned one by one; when run_full() turns true the
 * caller closes the run, which sorts and spills its values and restarts ids at 1. Rank() ranks a
 * lone run in memory or merges the spilled ones, and RankIds() then rewrites the caller's ids in
 * place, finding a row's run by its position. The ids must therefore stay in interning order, and
 * nothing may be interned after Rank(), which frees the slots.
 */
#include "engine/query/key_dictionary.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "engine/query/byte_hash.h"
#include "engine/query/key_coding.h"
#include "engine/query/key_merge.h"

namespace kestrova::query {

using jet::Value;

KeyDictionary::KeyDictionary(const Collator& collator, Decoder decode,
                             SpillWriter* spill, size_t run_bytes)
    : collator_(&collator),
      decode_(std::move(decode)),
      spill_(spill),
      run_bytes_(std::max<size_t>(run_bytes, 1)),
      slots_(kInitialSlots, 0) {
  // Place 0 is taken by Null, so real ids start at 1 and a 0 in slots_ can mean an empty slot.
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
  // A multiplication carries only upwards, so the high half is folded down into the bits that pick
  // the slot.
  hash ^= hash >> 32;
  return hash;
}

// The tag is compared too, so a text and a stored value with the same bytes stay distinct. An
// empty view may have a null data(), which memcmp must not be given even for length 0.
bool IsIdentity(std::string_view identity, char tag, std::string_view bytes) {
  return identity.size() == bytes.size() + 1 && identity[0] == tag &&
         (bytes.empty() ||
          std::memcmp(identity.data() + 1, bytes.data(), bytes.size()) == 0);
}

}  // namespace

uint32_t KeyDictionary::Intern(const Value& value) {
  // Null rows count as well: RankIds() tells runs apart by row position.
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
  // Only an absent value is Null; a present but empty one gets an identity made of its tag alone.
  if (!stored) return 0;
  return InternBytes(kStoredTag, *stored);
}

// Probes linearly from the hash's slot until it meets the identity or an empty slot. The mask
// works because the slot count is a power of two, and the search ends because the table is never
// allowed to fill.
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
  // identities_ holds views only, so the bytes are kept in bytes_ before the scratch string is
  // used again.
  identities_.push_back(bytes_.Keep(identity_));
  // What the value will take until its run is ranked or spilled: its
  // identity, and about as much again for its sort key; the views of both,
  // its place in the sorted ids and two slots.
  run_bytes_used_ += 2 * identity_.size() + sizeof(std::string_view) +
                     sizeof(size_t) + 3 * sizeof(uint32_t);
  // Place 0 is counted here, so with 1024 slots the table doubles on the 512th value (513 * 2 >
  // 1024).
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

// Hashes are not stored, so each is worked out again from the identity. The identities are already
// distinct, so the first empty slot will do without comparing.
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

Status KeyDictionary::MakeSortedKeys(std::vector<Value>* values,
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
      // Order-preserving bytes are not decoded back into a value, so one such identity drops the
      // whole list; the null pointer keeps later ids from writing to it.
      values = nullptr;
    }
    if (identity[0] == kStoredTag) {
      KESTROVA_RETURN_IF_ERROR(decode_(bytes, &value));
      if (values != nullptr) (*values)[id] = value;
      if (value.kind == Value::Kind::kText) {
        KESTROVA_RETURN_IF_ERROR(collator_->AppendSortKey(value.text, &keys_));
      } else {
        scratch_.clear();
        AppendKeyBytes(value, &scratch_);
        keys_ += scratch_;
      }
    } else if (identity[0] == kTextTag) {
      KESTROVA_RETURN_IF_ERROR(collator_->AppendSortKey(bytes, &keys_));
      if (values != nullptr) (*values)[id] = Value::Text(std::string(bytes));
    } else {
      keys_.append(bytes);
    }
    // Pushed even when the key is empty, so that key_end_ stays indexed by id.
    key_end_.push_back(keys_.size());
  }
  // Each id beside its key's prefix: most comparisons end at the
  // integers, in the array being sorted, without reaching the keys.
  std::vector<std::pair<uint64_t, uint32_t>> order(count);
  // KeyOf() views keys_, so it is called only once the last key has been appended.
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
  // Assigning new objects gives the memory back, where clear() would keep the capacity.
  identities_ = std::vector<std::string_view>();
  identities_.emplace_back();
  bytes_.Release();
  slots_.assign(kInitialSlots, 0);
  slots_.shrink_to_fit();
  keys_ = std::string();
  key_end_ = std::vector<size_t>();
  run_bytes_used_ = 0;
}

Status KeyDictionary::CloseRun() {
  if (spill_ == nullptr)
    return InternalError("並べ替えの区切りを書く作業用ファイルがありません。");
  std::vector<uint32_t> sorted;
  KESTROVA_RETURN_IF_ERROR(MakeSortedKeys(nullptr, &sorted));
  Run run;
  run.first_row = run_first_row_;
  run.spilled.values = static_cast<uint32_t>(sorted.size());
  run.spilled.begin = spill_->end();
  std::string record;
  for (uint32_t id : sorted) {
    record.clear();
    // The id travels with its key because sorting loses the order in which values were first met.
    AppendRunRecord(KeyOf(id), id, &record);
    KESTROVA_RETURN_IF_ERROR(spill_->Write(record));
  }
  run.spilled.end = spill_->end();
  runs_.push_back(std::move(run));
  ClearRun();
  // rows_ is now the index of the next row to be interned.
  run_first_row_ = rows_;
  return Status::Ok();
}

Status KeyDictionary::Rank(std::vector<Value>* values) {
  if (runs_.empty()) {
    std::vector<uint32_t> sorted;
    KESTROVA_RETURN_IF_ERROR(MakeSortedKeys(values, &sorted));
    Run run;
    run.spilled.values = static_cast<uint32_t>(sorted.size());
    ranks_.assign(identities_.size(), 0);
    uint32_t rank = 0;
    for (size_t i = 0; i < sorted.size(); ++i) {
      // Equal keys are neighbours after the sort and share a rank: keys a, a, b get 1, 1, 2, and
      // rank_count_ becomes 3 with Null's 0. The keys must still be there, so ClearRun() comes
      // later.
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
  if (rows_ > run_first_row_) KESTROVA_RETURN_IF_ERROR(CloseRun());
  identities_ = std::vector<std::string_view>();
  slots_ = std::vector<uint32_t>();
  KESTROVA_RETURN_IF_ERROR(spill_->Flush());
  // One array for every run's ranks, rather than one each: freed at once,
  // it goes back to the system whole.
  std::vector<SpilledRun> spilled;
  size_t total = 0;
  for (Run& run : runs_) {
    run.spilled.ranks_at = total;
    // The extra place is for Null and stays 0: runs of 3 and 2 values start at 0 and 4, for a
    // total of 7.
    total += size_t{run.spilled.values} + 1;
    spilled.push_back(run.spilled);
  }
  ranks_.assign(total, 0);
  KESTROVA_ASSIGN_OR_RETURN(
      rank_count_, MergeRuns(spill_->file(), spilled, run_bytes_, &ranks_));
  return Status::Ok();
}

Status KeyDictionary::RankIds(uint32_t* ids, size_t stride, size_t rows) const {
  if (rows != rows_ || runs_.empty())
    return InternalError("並べ替えの順位を求める行の数が合いません。");
  // Runs are in row order, so this index only moves forward: with runs starting at rows 0 and 5,
  // row 4 uses the first and row 5 the second.
  size_t run = 0;
  for (size_t r = 0; r < rows; ++r) {
    while (run + 1 < runs_.size() && runs_[run + 1].first_row <= r) ++run;
    const Run& at = runs_[run];
    uint32_t& id = ids[r * stride];
    // Without this check a wrong id would read a rank belonging to the next run or lie past the
    // array. Rows before the failing one have already been rewritten.
    if (id > at.spilled.values)
      return InternalError("並べ替えの区切りにない値の番号です。");
    id = ranks_[at.spilled.ranks_at + id];
  }
  return Status::Ok();
}

}  // namespace kestrova::query
