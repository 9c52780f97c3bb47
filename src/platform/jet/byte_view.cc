/*
 * Reads integers, floating-point numbers and sub-ranges out of a block of bytes, checking the
 * range before touching it. The fixed-width readers from two bytes up go through Copy and
 * Assemble, and the signed and floating-point ones reinterpret the unsigned result of the same
 * width. A read outside the block comes back as the damaged-database error, so a bad offset in a
 * file ends as a Result and not as a stray memory access.
 */
#include "platform/jet/byte_view.h"

#include <cstring>

#include "platform/jet/corruption.h"

namespace kestrova::jet {
namespace {

Error OutOfRange(size_t offset, size_t length, size_t size) {
  return Corruption("read of " + std::to_string(length) + " bytes at offset " +
                    std::to_string(offset) + " outside a structure of " +
                    std::to_string(size) + " bytes");
}

// Little-endian assembly of an unsigned integer from `width` bytes.
template <typename T>
T Assemble(const uint8_t* bytes, size_t width) {
  T value = 0;
  // Starts at the last byte, which is the most significant: 34 12 gives 0x12, then 0x1234. Testing
  // before the decrement lets the unsigned index end cleanly after 0.
  for (size_t i = width; i-- > 0;)
    value = static_cast<T>((value << 8) | bytes[i]);
  return value;
}

}  // namespace

Status ByteView::Copy(size_t offset, size_t length, void* out) const {
  if (!Contains(offset, length)) return OutOfRange(offset, length, size_);
  // memcpy must not be given a null pointer even for zero bytes, so an empty copy skips it.
  if (length > 0) std::memcpy(out, data_ + offset, length);
  return Status::Ok();
}

Result<uint32_t> ByteView::Uint(size_t offset, size_t width) const {
  // The upper bound keeps Copy within the four-byte buffer below. Only the first width bytes are
  // filled, and Assemble reads no more than those.
  if (width == 0 || width > 4) return Corruption("bad field width");
  uint8_t bytes[4];
  KESTROVA_RETURN_IF_ERROR(Copy(offset, width, bytes));
  return Assemble<uint32_t>(bytes, width);
}

Result<uint8_t> ByteView::U8(size_t offset) const {
  if (!Contains(offset, 1)) return OutOfRange(offset, 1, size_);
  return data_[offset];
}

Result<uint16_t> ByteView::U16(size_t offset) const {
  uint8_t bytes[2];
  KESTROVA_RETURN_IF_ERROR(Copy(offset, 2, bytes));
  return Assemble<uint16_t>(bytes, 2);
}

Result<uint32_t> ByteView::U24(size_t offset) const { return Uint(offset, 3); }

Result<uint32_t> ByteView::U32(size_t offset) const {
  uint8_t bytes[4];
  KESTROVA_RETURN_IF_ERROR(Copy(offset, 4, bytes));
  return Assemble<uint32_t>(bytes, 4);
}

Result<uint64_t> ByteView::U64(size_t offset) const {
  uint8_t bytes[8];
  KESTROVA_RETURN_IF_ERROR(Copy(offset, 8, bytes));
  return Assemble<uint64_t>(bytes, 8);
}

Result<int16_t> ByteView::I16(size_t offset) const {
  KESTROVA_ASSIGN_OR_RETURN(uint16_t v, U16(offset));
  // Keeps the bit pattern: 0xFFFE becomes -2.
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
  // Copying the bits avoids the undefined behaviour of reading an integer through a float pointer.
  // The bytes are already in value order, so the host's byte order plays no part.
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

Result<double> ByteView::F64(size_t offset) const {
  KESTROVA_ASSIGN_OR_RETURN(uint64_t bits, U64(offset));
  double value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

Result<ByteView> ByteView::Sub(size_t offset, size_t length) const {
  if (!Contains(offset, length)) return OutOfRange(offset, length, size_);
  return ByteView(data_ + offset, length);
}

Result<ByteView> ByteView::From(size_t offset) const {
  // An offset equal to the size is allowed and gives an empty view; anything larger would make the
  // subtraction below wrap around.
  if (offset > size_) return OutOfRange(offset, 0, size_);
  return ByteView(data_ + offset, size_ - offset);
}

// Makes a copy, which stays valid after the viewed bytes are gone.
std::string ByteView::ToString() const { return std::string(chars()); }

}  // namespace kestrova::jet
