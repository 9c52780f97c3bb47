// The distinct values of one key column of a sorted query, and the arrays
// of their ids.
//
// Each value met is given an id in the order first met (0 is Null). A
// value is told apart by its identity: a text by its UTF-8 bytes, a text
// the table gives as stored bytes by those bytes (equal bytes are equal
// values), any other value by its order-preserving bytes (key_coding.h).
// Rank() then makes the sort key of each distinct value once and gives
// every id its rank: 0 for Null, then 1, 2, ... in the order of the sort
// keys, values with equal keys sharing a rank.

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

  KeyDictionary();

  uint32_t Intern(const jet::Value& value);
  // A text by the bytes it is stored as (nothing for Null).
  uint32_t InternStored(const std::optional<std::string_view>& stored);

  // Ranks the distinct values, then lets go of them. With `values`, the
  // value of each id is kept there (Null for id 0); a column that has
  // values neither text nor stored bytes keeps none, and `values` is left
  // empty.
  Status Rank(const Collator& collator, const Decoder& decode,
              std::vector<jet::Value>* values);

  // After Rank().
  uint32_t rank(uint32_t id) const { return ranks_[id]; }
  // Ranks run from 0 to rank_count() - 1.
  uint32_t rank_count() const { return rank_count_; }
  // Distinct values met so far, Null not counted (before Rank()).
  size_t size() const { return identities_.size() - 1; }

 private:
  static constexpr char kTextTag = 'T';
  static constexpr char kBytesTag = 'B';
  static constexpr char kStoredTag = 'S';
  static constexpr size_t kInitialSlots = 1024;
  static constexpr size_t kBlockSize = 64 * 1024;

  // The id of the identity `tag` + `bytes`, given one when it is new.
  uint32_t InternBytes(char tag, std::string_view bytes);
  void Grow();

  std::vector<std::string_view> identities_;  // by id; [0] stands for Null
  ByteStore bytes_{kBlockSize};               // what identities_ views
  std::vector<uint32_t> slots_;  // open addressing: id, or 0 for empty
  std::string scratch_;          // a value's key bytes
  std::string identity_;         // a new identity, before it is kept
  std::vector<uint32_t> ranks_;
  uint32_t rank_count_ = 1;
};

}  // namespace kestrova::query

#endif  // KESTROVA_ENGINE_QUERY_KEY_DICTIONARY_H_
