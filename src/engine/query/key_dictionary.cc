#include "engine/query/key_dictionary.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "engine/query/byte_hash.h"
#include "engine/query/key_coding.h"

namespace kestrova::query {

using jet::Value;

KeyDictionary::KeyDictionary() : slots_(kInitialSlots, 0) {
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
  if (value.is_null()) return 0;
  if (value.kind == Value::Kind::kText)
    return InternBytes(kTextTag, value.text);
  scratch_.clear();
  AppendKeyBytes(value, &scratch_);
  return InternBytes(kBytesTag, scratch_);
}

uint32_t KeyDictionary::InternStored(
    const std::optional<std::string_view>& stored) {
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

Status KeyDictionary::Rank(const Collator& collator, const Decoder& decode,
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
        AppendKeyBytes(value, &key);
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
  bytes_.Release();
  slots_ = std::vector<uint32_t>();
  return Status::Ok();
}

}  // namespace kestrova::query
