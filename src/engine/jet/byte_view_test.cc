/*
 * Checks that ByteView reads little-endian numbers at unaligned offsets and reports reads and
 * slices past its end as error 3049 instead of touching the memory there.
 */
#include "engine/jet/byte_view.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

namespace kestrova::jet {
namespace {

TEST(ByteViewTest, ReadsLittleEndian) {
  // The last byte has its top bit set, so signed and unsigned reads differ: U32(4) is 0x88070605
  // while I32(4) is negative.
  const std::string bytes("\x01\x02\x03\x04\x05\x06\x07\x88", 8);
  const ByteView view(bytes);
  EXPECT_EQ(*view.U8(7), 0x88);
  EXPECT_EQ(*view.U16(0), 0x0201);
  EXPECT_EQ(*view.U24(1), 0x040302u);
  EXPECT_EQ(*view.U32(4), 0x88070605u);
  EXPECT_EQ(*view.U64(0), 0x8807060504030201ull);
  EXPECT_EQ(*view.I32(4), static_cast<int32_t>(0x88070605u));
  EXPECT_EQ(*view.Uint(5, 3), 0x880706u);
  EXPECT_EQ(*view.F64(0), std::bit_cast<double>(0x8807060504030201ull));
}

TEST(ByteViewTest, EveryReadOutsideIsDamage) {
  const std::string bytes(6, 'x');
  const ByteView view(bytes);
  constexpr size_t kHuge = std::numeric_limits<size_t>::max();
  EXPECT_EQ(view.U8(6).error().number(), 3049);
  EXPECT_EQ(view.U16(5).error().number(), 3049);
  EXPECT_EQ(view.U32(3).error().number(), 3049);
  EXPECT_EQ(view.U64(0).error().number(), 3049);
  // kHuge - 1 plus 4 wraps round to 2, which a plain sum compared with the size 6 would accept.
  EXPECT_EQ(view.U32(kHuge - 1).error().number(),
            3049);  // offset + size overflows
  EXPECT_EQ(view.Sub(2, kHuge).error().number(), 3049);
  EXPECT_EQ(view.Sub(7, 0).error().number(), 3049);
  EXPECT_EQ(view.From(7).error().number(), 3049);
  // Five bytes would fit in these six, so it is the width that is refused.
  EXPECT_EQ(view.Uint(0, 5).error().number(), 3049);
  EXPECT_TRUE(view.Sub(6, 0).ok());
  EXPECT_EQ(view.From(6)->size(), 0u);
  EXPECT_EQ(ByteView().U8(0).error().number(), 3049);
  EXPECT_EQ(view.Sub(2, 3)->Sub(0, 4).error().number(),
            3049);  // a sub-view has its own end
}

}  // namespace
}  // namespace kestrova::jet
