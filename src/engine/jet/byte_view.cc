/*
 * Holds the out-of-line part of ByteView: building errors and the wider, signed and floating-point
 * reads. The signed and floating reads fetch an unsigned integer of the same width and reinterpret
 * its bits, so the bounds check happens once, in that read. A failed check returns a corruption
 * error and touches no bytes.
 */
#include "engine/jet/byte_view.h"

#include <cstring>

#include "engine/jet/corruption.h"

namespace kestrova::jet {
namespace {

Error OutOfRangeOf(size_t offset, size_t length, size_t size) {
  return Corruption(std::to_string(size) + " バイトの構造の外 (オフセット " +
                    std::to_string(offset) + " から " + std::to_string(length) +
                    " バイト) を読もうとしました。");
}

// Little-endian assembly of an unsigned integer from `width` bytes.
template <typename T>
T AssembleBytes(const uint8_t* bytes, size_t width) {
  T value = 0;
  // Starts at the last byte, the most significant: 2C 01 gives 0x01, then 0x012C = 300.
  for (size_t i = width; i-- > 0;)
    value = static_cast<T>((value << 8) | bytes[i]);
  return value;
}

}  // namespace

Error ByteView::OutOfRange(size_t offset, size_t length) const {
  return OutOfRangeOf(offset, length, size_);
}

Error ByteView::BadWidth() {
  return Corruption("フィールドの幅が正しくありません。");
}

Status ByteView::Copy(size_t offset, size_t length, void* out) const {
  if (!Contains(offset, length)) return OutOfRange(offset, length);
  // An empty view may hold a null pointer, which memcpy must not get even for zero bytes.
  if (length > 0) std::memcpy(out, data_ + offset, length);
  return Status::Ok();
}

Result<uint64_t> ByteView::U64(size_t offset) const {
  uint8_t bytes[8];
  KESTROVA_RETURN_IF_ERROR(Copy(offset, 8, bytes));
  return AssembleBytes<uint64_t>(bytes, 8);
}

Result<int16_t> ByteView::I16(size_t offset) const {
  KESTROVA_ASSIGN_OR_RETURN(uint16_t v, U16(offset));
  // Keeps the bit pattern: 0xFFFD becomes -3.
  return static_cast<int16_t>(v);
}

Result<int32_t> ByteView::I32(size_t offset) const {
  KESTROVA_ASSIGN_OR_RETURN(uint32_t v, U32(offset));
  return static_cast<int32_t>(v);
}

Result<int64_t> ByteView::I64(size_t offset) const {
  KESTROVA_ASSIGN_OR_RETURN(uint64_t v, U64(offset));
  return static_cast<int64_t>(v);
}

Result<float> ByteView::F32(size_t offset) const {
  KESTROVA_ASSIGN_OR_RETURN(uint32_t bits, U32(offset));
  float value;
  // Copies the bits, where a cast would convert the number: 0x3F800000 must become 1.0, not
  // 1065353216.
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

Result<double> ByteView::F64(size_t offset) const {
  KESTROVA_ASSIGN_OR_RETURN(uint64_t bits, U64(offset));
  double value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

std::string ByteView::ToString() const { return std::string(chars()); }

}  // namespace kestrova::jet
