// ByteView: a bounds-checked, read-only view of little-endian bytes.
//
// Every multi-byte integer of the Jet format is little endian (least
// significant byte first). The readers of the format read file bytes
// through ByteView: each read checks that the bytes lie inside the view
// and otherwise gives a corruption error (3049), so a damaged or hostile
// file can never make the reader touch memory it does not own. Three places
// do their own pointer arithmetic, each for speed and each after checking
// its bounds itself: row.cc reads a row's layout fields straight from the
// row, once its parts are known to lie inside it; data_page.h reads the
// entries of a row table that DataPage::Open() has checked to lie inside
// its page; and page_file.cc points each page into its read-ahead window
// (and reads of a file image out of the image).
// A view does not own its bytes; the page or buffer it looks at must
// outlive it.

#ifndef KESTROVA_ENGINE_JET_BYTE_VIEW_H_
#define KESTROVA_ENGINE_JET_BYTE_VIEW_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace kestrova::jet {

class ByteView {
 public:
  constexpr ByteView() = default;
  ByteView(const uint8_t* data, size_t size)
      : data_(data), size_(data ? size : 0) {}
  explicit ByteView(const std::vector<uint8_t>& bytes)
      : ByteView(bytes.data(), bytes.size()) {}
  explicit ByteView(std::string_view bytes)
      : ByteView(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()) {
  }

  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }

  // True when [offset, offset + length) lies inside the view (no overflow).
  bool Contains(size_t offset, size_t length) const {
    return offset <= size_ && length <= size_ - offset;
  }

  // The reads the row decoder makes for every value are defined here, so
  // that they inline; only their failure is out of line.
  Result<uint8_t> U8(size_t offset) const {
    if (!Contains(offset, 1)) return OutOfRange(offset, 1);
    return data_[offset];
  }
  Result<uint16_t> U16(size_t offset) const {
    if (!Contains(offset, 2)) return OutOfRange(offset, 2);
    return static_cast<uint16_t>(data_[offset] | (data_[offset + 1] << 8));
  }
  Result<uint32_t> U24(size_t offset) const { return Uint(offset, 3); }
  Result<uint32_t> U32(size_t offset) const {
    if (!Contains(offset, 4)) return OutOfRange(offset, 4);
    return Assemble(offset, 4);
  }
  Result<uint64_t> U64(size_t offset) const;
  Result<int16_t> I16(size_t offset) const;
  Result<int32_t> I32(size_t offset) const;
  Result<int64_t> I64(size_t offset) const;
  Result<float> F32(size_t offset) const;
  Result<double> F64(size_t offset) const;
  // An unsigned integer of `width` bytes (1, 2, 3 or 4), for fields whose
  // width depends on the file's version.
  Result<uint32_t> Uint(size_t offset, size_t width) const {
    if (width == 0 || width > 4) return BadWidth();
    if (!Contains(offset, width)) return OutOfRange(offset, width);
    return Assemble(offset, width);
  }

  // The `length` bytes at `offset`, or from `offset` to the end.
  Result<ByteView> Sub(size_t offset, size_t length) const {
    if (!Contains(offset, length)) return OutOfRange(offset, length);
    return ByteView(data_ + offset, length);
  }
  Result<ByteView> From(size_t offset) const {
    if (offset > size_) return OutOfRange(offset, 0);
    return ByteView(data_ + offset, size_ - offset);
  }

  // A copy of the viewed bytes.
  std::string ToString() const;
  // The viewed bytes as characters (valid while the bytes live).
  std::string_view chars() const {
    return {reinterpret_cast<const char*>(data_), size_};
  }

 private:
  // Little-endian assembly of `width` (1..4) bytes known to be inside.
  uint32_t Assemble(size_t offset, size_t width) const {
    uint32_t value = 0;
    for (size_t i = width; i-- > 0;) value = (value << 8) | data_[offset + i];
    return value;
  }
  [[gnu::cold]] Error OutOfRange(size_t offset, size_t length) const;
  [[gnu::cold]] static Error BadWidth();

  // Copies `length` bytes at `offset` into `out`, or fails.
  Status Copy(size_t offset, size_t length, void* out) const;

  const uint8_t* data_ = nullptr;
  size_t size_ = 0;
};

}  // namespace kestrova::jet

#endif  // KESTROVA_ENGINE_JET_BYTE_VIEW_H_
