// Bytes that stay where they are put: a store of copies in large blocks,
// each block reserved once and never grown, so that a view of a copy stays
// valid until the store is released. The key dictionary keeps its distinct
// values here, the row batches their row images.

#ifndef KESTROVA_ENGINE_QUERY_BYTE_STORE_H_
#define KESTROVA_ENGINE_QUERY_BYTE_STORE_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace kestrova::query {

class ByteStore {
 public:
  // Blocks of `block_size` bytes, or of one copy's size when larger.
  explicit ByteStore(size_t block_size) : block_size_(block_size) {}

  // A copy of `bytes`, valid until Release().
  std::string_view Keep(std::string_view bytes);
  // As Keep(), but gives where the copy starts as four bytes, which At()
  // turns back: the block in the high bits, the offset in it in the low
  // kRefOffsetBits. Nothing when the copy lies past what they can tell.
  static constexpr int kRefOffsetBits = 20;
  std::optional<uint32_t> KeepRef(std::string_view bytes);
  const char* At(uint32_t ref) const {
    return blocks_[ref >> kRefOffsetBits].bytes.get() +
           (ref & ((uint32_t{1} << kRefOffsetBits) - 1));
  }
  // The bytes from that copy to the end of the copies of its block.
  std::string_view From(uint32_t ref) const {
    const Block& block = blocks_[ref >> kRefOffsetBits];
    const size_t offset = ref & ((uint32_t{1} << kRefOffsetBits) - 1);
    return std::string_view(block.bytes.get() + offset, block.used - offset);
  }
  // Forgets every copy and frees the blocks.
  void Release();

 private:
  struct Block {
    std::unique_ptr<char[]> bytes;
    size_t size = 0;
    size_t used = 0;
  };
  size_t block_size_;
  std::vector<Block> blocks_;
  size_t filling_ = 0;  // the block being filled
};

}  // namespace kestrova::query

#endif  // KESTROVA_ENGINE_QUERY_BYTE_STORE_H_
