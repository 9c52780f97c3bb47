/*
 * Checks the error table, the wording MakeError builds, the two behaviours of InternalError, and
 * how the early-return macro carries a failure through nested calls. Half and Quarter are small
 * helpers that exist for the last of these.
 */
#include "platform/error.h"

#include <gtest/gtest.h>

namespace kestrova {
namespace {

TEST(ErrorTest, EveryNumberHasText) {
  // The list is written by hand, because C++ cannot walk an enum. A new ErrorNumber must be added
  // here as well, or a missing table entry goes unnoticed.
  for (ErrorNumber n : {ErrorNumber::kFileNotFound,
                        ErrorNumber::kDeviceIo,
                        ErrorNumber::kDiskFull,
                        ErrorNumber::kPermissionDenied,
                        ErrorNumber::kPathFileAccess,
                        ErrorNumber::kReserved,
                        ErrorNumber::kDatabaseFileNotFound,
                        ErrorNumber::kInvalidPassword,
                        ErrorNumber::kDiskOrNetwork,
                        ErrorNumber::kInvalidPath,
                        ErrorNumber::kFileInUse,
                        ErrorNumber::kDatabaseDamaged,
                        ErrorNumber::kExclusiveOrNoPermission,
                        ErrorNumber::kTooFewParameters,
                        ErrorNumber::kSyntaxInExpression,
                        ErrorNumber::kInputTableNotFound,
                        ErrorNumber::kSyntaxInUnion,
                        ErrorNumber::kSyntaxInFrom,
                        ErrorNumber::kSyntaxInOrderBy,
                        ErrorNumber::kSelectReservedWord,
                        ErrorNumber::kCharactersAfterEnd,
                        ErrorNumber::kDataChanged,
                        ErrorNumber::kItemNotFound,
                        ErrorNumber::kUnrecognizedFormat,
                        ErrorNumber::kNoCurrentRecord,
                        ErrorNumber::kOrderByConflictsWithDistinct}) {
    EXPECT_FALSE(ErrorText(n).empty()) << static_cast<int>(n);
  }
}

TEST(ErrorTest, DetailFollowsText) {
  Error e = MakeError(ErrorNumber::kInputTableNotFound, "ID_TABLE");
  EXPECT_EQ(e.number(), 3078);
  EXPECT_EQ(e.description(),
            "入力テーブルまたはクエリが見つかりません。 (ID_TABLE)");
}

// Our own fault is 3000, never 3049; a debug build stops at it.
TEST(ErrorTest, InternalErrorIsNotADamagedFile) {
  // With asserts on, the block must die with a message matching "internal error". With NDEBUG it
  // simply runs in this process, and the expectations inside it check number and text.
  EXPECT_DEBUG_DEATH(
      {
        Error e = InternalError("batch out of order");
        EXPECT_EQ(e.number(), 3000);
        EXPECT_EQ(
            e.description(),
            "データベース エンジンの内部エラーです。 (batch out of order)");
      },
      "internal error");
}

// Both returns rely on the implicit constructors of Result, one from Error and one from int.
Result<int> Half(int x) {
  if (x % 2 != 0) return MakeError(ErrorNumber::kReserved, "odd");
  return x / 2;
}

// Two uses of the macro fit in one scope because each names its temporary after its own line.
Result<int> Quarter(int x) {
  KESTROVA_ASSIGN_OR_RETURN(int half, Half(x));
  KESTROVA_ASSIGN_OR_RETURN(int quarter, Half(half));
  return quarter;
}

TEST(ErrorTest, ResultPropagates) {
  // 8 gives 4, then 2. With 6 the first step gives 3 and the second fails, so the error comes from
  // the inner call.
  EXPECT_EQ(Quarter(8).value(), 2);
  ASSERT_FALSE(Quarter(6).ok());
  EXPECT_EQ(Quarter(6).error().number(), 3000);
}

}  // namespace
}  // namespace kestrova
