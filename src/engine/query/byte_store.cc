/*
 * Copies go into the block at filling_, which moves only forward until Release(), so room left in
 * a passed block stays unused. Growing blocks_ moves the owning pointers, not the bytes, which
 * keeps earlier views valid.
 */
#include "engine/query/byte_store.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace kestrova::query {

std::string_view ByteStore::Keep(std::string_view bytes) {
  while (filling_ < blocks_.size() &&
         blocks_[filling_].size - blocks_[filling_].used < bytes.size()) {
    ++filling_;
  }
  if (filling_ == blocks_.size()) {
    Block block;
    block.size = std::max(block_size_, bytes.size());
    block.bytes = std::make_unique_for_overwrite<char[]>(block.size);
    blocks_.push_back(std::move(block));
  }
  Block& block = blocks_[filling_];
  char* at = block.bytes.get() + block.used;
  if (!bytes.empty()) std::memcpy(at, bytes.data(), bytes.size());
  block.used += bytes.size();
  return std::string_view(at, bytes.size());
}

std::optional<uint32_t> ByteStore::KeepRef(std::string_view bytes) {
  const char* at = Keep(bytes).data();
  // Keep() leaves filling_ at the block it wrote to.
  const size_t block = filling_;
  const size_t offset = static_cast<size_t>(at - blocks_[block].bytes.get());
  // Offsets up to 1048575 and blocks up to 4095 fit; past that the copy stays stored, without a
  // reference.
  if (offset >> kRefOffsetBits != 0 || block >> (32 - kRefOffsetBits) != 0) {
    return std::nullopt;
  }
  return static_cast<uint32_t>((block << kRefOffsetBits) | offset);
}

void ByteStore::Release() {
  blocks_ = std::vector<Block>();
  filling_ = 0;
}

}  // namespace kestrova::query
