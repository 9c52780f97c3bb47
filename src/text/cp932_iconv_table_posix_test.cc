// The tables the build made from iconv hold iconv's answer for every
// entry a conversion reads, asked again here one entry at a time.

#include <gtest/gtest.h>

#include <string>

#include "text/codepage_tables.h"
#include "text/cp932_iconv_table.h"
#include "text/iconv_posix.h"

namespace kestrova {
namespace {

const Cp932Tables::Platform kIconv{IconvEncode932, IconvDecode932};

TEST(Cp932IconvTableTest, EveryCharacterEncodesAsIconvEncodesIt) {
  ASSERT_TRUE(OpenIconv932().ok());
  int differ = 0;
  for (char32_t c = 0x80; c < kCp932TableEntries; ++c) {
    const uint16_t asked = Cp932Tables::EncodeEntry(kIconv, c);
    if (kIconvCp932Encoded[c] != asked && ++differ <= 10) {
      ADD_FAILURE() << "U+" << std::hex << static_cast<uint32_t>(c)
                    << ": table " << kIconvCp932Encoded[c] << ", iconv "
                    << asked;
    }
  }
  EXPECT_EQ(differ, 0);
  // Spot checks that the answers are iconv's CP932 (not SHIFT_JIS).
  EXPECT_EQ(kIconvCp932Encoded[0x3042], 0x82A0);  // あ
  EXPECT_EQ(kIconvCp932Encoded[0xFF5E], 0x8160);  // ～ FULLWIDTH TILDE
  EXPECT_EQ(kIconvCp932Encoded[0xFF71], 0xB1);    // ｱ
  EXPECT_EQ(kIconvCp932Encoded[0x00E9], '?');     // é: none
}

TEST(Cp932IconvTableTest, EverySequenceDecodesAsIconvDecodesIt) {
  ASSERT_TRUE(OpenIconv932().ok());
  int differ = 0;
  int kept = 0;
  for (uint32_t key = 0x80; key < kCp932TableEntries; ++key) {
    const std::string sequence = Cp932SequenceOfKey(key);
    if (sequence.empty()) continue;
    const uint32_t asked = Cp932Tables::DecodeEntry(kIconv, sequence);
    const uint32_t table = kIconvCp932Decoded[key] == 0
                               ? Cp932Tables::kDecodeDeclined
                               : kIconvCp932Decoded[key];
    if (table != Cp932Tables::kDecodeDeclined) ++kept;
    if (table != asked && ++differ <= 10) {
      ADD_FAILURE() << "key " << std::hex << key << ": table " << table
                    << ", iconv " << asked;
    }
  }
  EXPECT_EQ(differ, 0);
  // Code page 932 has some 7,900 two-byte characters and 63 single-byte
  // kana; a table of far fewer was not made from CP932.
  EXPECT_GT(kept, 7500);
  EXPECT_EQ(kIconvCp932Decoded[0x82A0], 0x3042);  // あ
  EXPECT_EQ(kIconvCp932Decoded[0xB1], 0xFF71);    // ｱ
}

}  // namespace
}  // namespace kestrova
