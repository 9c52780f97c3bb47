// The distinct values of one key column of a sorted query, and the arrays
// of their ids.
//
// The rows of the column are interned in table order, in runs of
// consecutive rows. Within a run each value met is given an id in the
// order first met in the run (0 is Null). A value is told apart by its
// identity: a text by its UTF-8 bytes, a text the table gives as stored
// bytes by those bytes (equal bytes are equal values), any other value by
// its order-preserving bytes (key_coding.h).
//
// A column whose distinct values fit the run budget is one run, all in
// memory. Otherwise, once a run's identities and the sort keys they will
// make pass the budget, CloseRun() decodes its distinct values, makes
// their sort keys, sorts them and writes the sorted keys with their ids to
// the query's spill file (spill_file.h, key_merge.h); the run's
// identities go and the next row starts a new run. Memory then follows the
// budget and, per distinct value of each run, the four bytes of its rank.
//
// Rank() gives every (run, id) its rank: 0 for Null, then 1, 2, ... in the
// order of the sort keys (compared bytewise), values with equal keys
// sharing a rank, across runs: with several runs, by merging the spilled
// runs.

#ifndef KESTROVA_ENGINE_QUERY_KEY_DICTIONARY_H_
#define KESTROVA_ENGINE_QUERY_KEY_DICTIONARY_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "engine/jet/value.h"
#include "engine/query/byte_store.h"
#include "engine/query/key_merge.h"
#include "engine/query/query_options.h"
#include "engine/query/spill_file.h"
#include "text/collation.h"

namespace kestrova::query {

// Ids of values, two bytes each while every id fits in two bytes.
class IdArray {
 public:
  static constexpr size_t kNarrowLimit = size_t{1} << 16;

  // `count` ids, all 0; narrow when every id will be below kNarrowLimit.
  void Reset(size_t count, bool narrow) {
    *this = IdArray();
    narrow_ = narrow;
    if (narrow) {
      narrow_ids_.resize(count);
    } else {
      wide_ids_.resize(count);
    }
  }
  void Set(size_t i, uint32_t id) {
    if (narrow_) {
      narrow_ids_[i] = static_cast<uint16_t>(id);
    } else {
      wide_ids_[i] = id;
    }
  }
  uint32_t Get(size_t i) const {
    return narrow_ ? narrow_ids_[i] : wide_ids_[i];
  }

 private:
  bool narrow_ = false;
  std::vector<uint16_t> narrow_ids_;
  std::vector<uint32_t> wide_ids_;
};

class KeyDictionary {
 public:
  // Turns stored bytes into their value.
  using Decoder = std::function<Status(std::string_view, jet::Value*)>;

  // Runs of about `run_bytes` (at least one value each), their values'
  // sort keys made by `collator`, stored bytes decoded by `decode`, closed
  // runs spilled to `spill` (which may be null while the column is one
  // run). `collator` and `spill` must outlive the dictionary.
  KeyDictionary(const Collator& collator, Decoder decode, SpillWriter* spill,
                size_t run_bytes = kDefaultDictionaryRunBytes);

  // The id of the next row's value in its run.
  uint32_t Intern(const jet::Value& value);
  // A text by the bytes it is stored as (nothing for Null).
  uint32_t InternStored(const std::optional<std::string_view>& stored);

  // Whether the run has passed its budget: the caller then closes it
  // before the next row.
  bool run_full() const { return run_bytes_used_ >= run_bytes_; }
  // Spills the run (above); the next row starts a new one. Fails with the
  // error of a decode or of the spill file.
  Status CloseRun();
  // Runs closed so far, plus the one being filled.
  size_t run_count() const { return runs_.size() + 1; }

  // Ranks the distinct values, then lets go of them. With `values`, the
  // value of each id is kept there (Null for id 0) when the column is one
  // run; a column of several runs, or one with values neither text nor
  // stored bytes, keeps none, and `values` is left empty.
  Status Rank(std::vector<jet::Value>* values);

  // After Rank(): turns the ids of `rows` rows in table order, the first
  // at ids[0] and each next `stride` on, into their ranks.
  Status RankIds(uint32_t* ids, size_t stride, size_t rows) const;
  // The rank of `id` of a column of one run.
  uint32_t rank(uint32_t id) const { return ranks_[id]; }
  // Ranks run from 0 to rank_count() - 1.
  uint32_t rank_count() const { return rank_count_; }
  // Distinct values met so far in the run being filled, Null not counted
  // (before Rank()): for a column of one run, all of them.
  size_t size() const { return identities_.size() - 1; }

 private:
  static constexpr char kTextTag = 'T';
  static constexpr char kBytesTag = 'B';
  static constexpr char kStoredTag = 'S';
  static constexpr size_t kInitialSlots = 1024;
  static constexpr size_t kBlockSize = 64 * 1024;

  // A run: its rows from first_row on, and once closed where its sorted
  // keys lie in the spill file; after Rank() the rank of its id i is at
  // ranks_[spilled.ranks_at + i].
  struct Run {
    size_t first_row = 0;
    SpilledRun spilled;  // its values: distinct, Null not counted
  };

  // The id of the identity `tag` + `bytes`, given one when it is new.
  uint32_t InternBytes(char tag, std::string_view bytes);
  void Grow();
  // The sort keys of the run's distinct values, in keys_ (by id, from
  // key_end_[id - 1] to key_end_[id]); the ids sorted by them. With
  // `values`, as Rank() says.
  Status MakeSortedKeys(std::vector<jet::Value>* values,
                        std::vector<uint32_t>* sorted);
  std::string_view KeyOf(uint32_t id) const {
    return std::string_view(keys_).substr(key_end_[id - 1],
                                          key_end_[id] - key_end_[id - 1]);
  }
  // Forgets the run's identities, slots and keys.
  void ClearRun();

  const Collator* collator_;
  Decoder decode_;
  SpillWriter* spill_;
  size_t run_bytes_;
  size_t run_bytes_used_ = 0;
  size_t rows_ = 0;  // interned so far
  size_t run_first_row_ = 0;
  std::vector<Run> runs_;        // closed; after Rank(), all of them
  std::vector<uint32_t> ranks_;  // of every run's ids, run after run

  std::vector<std::string_view> identities_;  // by id; [0] stands for Null
  ByteStore bytes_{kBlockSize};               // what identities_ views
  std::vector<uint32_t> slots_;  // open addressing: id, or 0 for empty
  std::string scratch_;          // a value's key bytes
  std::string identity_;         // a new identity, before it is kept
  std::string keys_;             // the sort keys of a run, one after another
  std::vector<size_t> key_end_;  // [0] is 0; [id]: where id's key ends
  uint32_t rank_count_ = 1;
};

}  // namespace kestrova::query

#endif  // KESTROVA_ENGINE_QUERY_KEY_DICTIONARY_H_
