#include "base/error.h"

#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "testing/japanese_text.h"

namespace kestrova {
namespace {

// The numbers the program reports, as the user reads them in its error
// report and in the README.
const struct {
  ErrorNumber number;
  int value;
} kNumbers[] = {
    {ErrorNumber::kOutOfMemory, 7},
    {ErrorNumber::kFileNotFound, 53},
    {ErrorNumber::kDeviceIo, 57},
    {ErrorNumber::kDiskFull, 61},
    {ErrorNumber::kPermissionDenied, 70},
    {ErrorNumber::kPathFileAccess, 75},
    {ErrorNumber::kInternalFault, 3000},
    {ErrorNumber::kNoCurrentRecord, 3021},
    {ErrorNumber::kDatabaseFileNotFound, 3024},
    {ErrorNumber::kNotEnoughDiskSpace, 3026},
    {ErrorNumber::kInvalidPassword, 3031},
    {ErrorNumber::kSystemResourceExceeded, 3035},
    {ErrorNumber::kDiskOrNetwork, 3043},
    {ErrorNumber::kInvalidPath, 3044},
    {ErrorNumber::kFileInUse, 3045},
    {ErrorNumber::kDatabaseDamaged, 3049},
    {ErrorNumber::kExclusiveOrNoPermission, 3051},
    {ErrorNumber::kTooFewParameters, 3061},
    {ErrorNumber::kSyntaxInExpression, 3075},
    {ErrorNumber::kInputTableNotFound, 3078},
    {ErrorNumber::kOrderByConflictsWithDistinct, 3093},
    {ErrorNumber::kInvalidSqlStatement, 3129},
    {ErrorNumber::kSyntaxInFrom, 3131},
    {ErrorNumber::kSyntaxInOrderBy, 3138},
    {ErrorNumber::kSelectReservedWord, 3141},
    {ErrorNumber::kCharactersAfterEnd, 3142},
    {ErrorNumber::kOdbcConnectFailed, 3151},
    {ErrorNumber::kInstallableIsamNotFound, 3170},
    {ErrorNumber::kDataChanged, 3197},
    {ErrorNumber::kItemNotFound, 3265},
    {ErrorNumber::kUnrecognizedFormat, 3343},
};

// Every number the table knows: those with a text.
std::vector<ErrorNumber> NumbersWithText() {
  std::vector<ErrorNumber> numbers;
  for (int value = 0; value <= 0xFFFF; ++value) {
    const auto number = static_cast<ErrorNumber>(value);
    if (!ErrorText(number).empty()) numbers.push_back(number);
  }
  return numbers;
}

bool HasNonAscii(std::string_view text) {
  for (char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) return true;
  }
  return false;
}

TEST(ErrorTest, EveryNumberHasItsNumberAndText) {
  for (const auto& n : kNumbers) {
    SCOPED_TRACE(n.value);
    EXPECT_EQ(static_cast<int>(n.number), n.value);
    EXPECT_NE(ErrorText(n.number), "");
    EXPECT_EQ(MakeError(n.number).number(), n.value);
  }
  EXPECT_GE(NumbersWithText().size(), std::size(kNumbers));
  // A number outside the enumeration has no text rather than another's.
  EXPECT_EQ(ErrorText(static_cast<ErrorNumber>(12345)), "");
  EXPECT_EQ(NamedErrorText(static_cast<ErrorNumber>(12345)), "");
}

// Each text of the table is a Japanese sentence (never one of Latin
// letters alone), ends as one, and the named text has one slot, quoted
// as Jet quotes a name, inside the sentence: the name then stands there,
// and nowhere else, in the error's description.
TEST(ErrorTest, EveryTextIsJapaneseWithTheNameInsideTheSentence) {
  const std::string name = "ＮＡＭＥ";
  for (ErrorNumber number : NumbersWithText()) {
    const int value = static_cast<int>(number);
    SCOPED_TRACE(value);
    const std::string plain(ErrorText(number));
    const std::string named(NamedErrorText(number));
    for (const std::string& text : {plain, named}) {
      if (text.empty()) continue;
      SCOPED_TRACE(text);
      EXPECT_TRUE(HasNonAscii(text)) << "a sentence of Latin letters alone";
      test_support::ExpectJapanese(text);
      EXPECT_TRUE(text.ends_with("。")) << "not a whole sentence";
    }
    const Error bare = MakeError(number);
    EXPECT_EQ(bare.number(), value);
    EXPECT_EQ(bare.description(), plain);
    const Error with_name = MakeError(number, name);
    EXPECT_EQ(with_name.number(), value);
    if (named.empty()) {
      // A sentence that names nothing: the name follows it.
      EXPECT_EQ(with_name.description(), plain + "（" + name + "）");
      continue;
    }
    const size_t slot = named.find('|');
    ASSERT_NE(slot, std::string::npos) << named;
    EXPECT_EQ(named.find('|', slot + 1), std::string::npos) << "two slots";
    ASSERT_GT(slot, 0u);
    ASSERT_LT(slot + 1, named.size());
    const std::string quotes{named[slot - 1], named[slot + 1]};
    EXPECT_TRUE(quotes == "''" || quotes == "()") << named;
    EXPECT_GT(named.size() - slot - 2, std::string("。").size())
        << "the name ends the sentence";
    std::string expected = named;
    expected.replace(slot, 1, name);
    EXPECT_EQ(with_name.description(), expected);
    // The name, not the sentence, changes with the object.
    EXPECT_EQ(MakeError(number, "a.mdb").description(),
              named.substr(0, slot) + "a.mdb" + named.substr(slot + 1));
  }
}

// The texts a user reads in the program's error report that no test of
// the layer showing them spells out: the device and file errors with no
// name at hand, and the database's failures while it is read.
TEST(ErrorTest, TextsTheUserReadsAreTheSystemsOwn) {
  const struct {
    ErrorNumber number;
    const char* plain;
    const char* named;  // nullptr: checked by the layer that shows it
  } cases[] = {
      {ErrorNumber::kDeviceIo, "デバイス I/O エラーです。",
       "ファイル '|' の読み書き中にデバイス I/O エラーが発生しました。"},
      {ErrorNumber::kDiskFull, "ディスクの空き容量が不足しています。", nullptr},
      {ErrorNumber::kPathFileAccess,
       "パス名またはファイル名が正しくありません。", nullptr},
      {ErrorNumber::kDatabaseFileNotFound,
       "データベース ファイルが見つかりません。", nullptr},
      {ErrorNumber::kInvalidPath, "パスが正しくありません。", nullptr},
      {ErrorNumber::kDiskOrNetwork, "ディスクまたはネットワークのエラーです。",
       nullptr},
      {ErrorNumber::kDatabaseDamaged,
       "データベースを開けません。ファイルが壊れている可能性があります。",
       nullptr},
      {ErrorNumber::kExclusiveOrNoPermission,
       "ファイルは他のユーザーが排他的に使用しているか、開くためのアクセス許可"
       "がありません。",
       "ファイル '|' "
       "を開けません。他のユーザーが排他的に使用しているか、開くためのアク"
       "セス許可がありません。"},
      {ErrorNumber::kDataChanged,
       "ほかのプログラムがデータを変更したため、処理を中止しました。",
       "ほかのプログラムがテーブル '|' "
       "を読み取りの途中で変更したため、処理を中止しました。"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.number));
    EXPECT_EQ(ErrorText(c.number), c.plain);
    if (c.named != nullptr) {
      EXPECT_EQ(NamedErrorText(c.number), c.named);
    }
  }
}

TEST(ErrorTest, NameGoesInsideTheSentenceAndReasonFollows) {
  const struct {
    Error error;
    const char* description;
  } kCases[] = {
      {MakeError(ErrorNumber::kInputTableNotFound, "ID_TABLE"),
       "入力テーブルまたはクエリ 'ID_TABLE' が見つかりません。"},
      {MakeError(ErrorNumber::kDatabaseFileNotFound,
                 "C:\\A_NEW\\KESTROVA\\Kestrova.MDB"),
       "ファイル 'C:\\A_NEW\\KESTROVA\\Kestrova.MDB' が見つかりません。"},
      {MakeError(ErrorNumber::kDatabaseDamaged, {},
                 "ページ 3 は壊れています。"),
       "データベースを開けません。ファイルが壊れている可能性があります。"
       "ページ 3 は壊れています。"},
      {MakeError(ErrorNumber::kUnrecognizedFormat, "a.mdb",
                 "Access のデータベースではありません。"),
       "データベースの形式 'a.mdb' を認識できません。"
       "Access のデータベースではありません。"},
      // A name for a sentence that names nothing follows it in parentheses.
      {MakeError(ErrorNumber::kInternalFault, "x"), "内部エラーです。（x）"},
      // A name holding the slot's own character is written as it is.
      {MakeError(ErrorNumber::kItemNotFound, "a|b"),
       "アイテム 'a|b' はこのコレクションにありません。"},
      // 75 told of the folder in which the file could not be made.
      {FolderNotWritable("C:\\A_NEW\\KESTROVA"),
       "フォルダ 'C:\\A_NEW\\KESTROVA' に書き込めません。フォルダへの書き込みが"
       "許可されているか、読み取り専用のドライブでないかを確認してください。"},
  };
  for (const auto& c : kCases) EXPECT_EQ(c.error.description(), c.description);
  EXPECT_EQ(FolderNotWritable("x").number(), 75);
}

TEST(ErrorTest, NamedTellsTheSameFailureOfAnObject) {
  const Error found_deep =
      MakeError(ErrorNumber::kDatabaseDamaged, {}, "行が短すぎます。");
  const Error named = found_deep.Named("D:\\db.mdb");
  EXPECT_EQ(named.number(), 3049);
  EXPECT_EQ(named.description(),
            "データベース 'D:\\db.mdb' を開けません。"
            "ファイルが壊れている可能性があります。行が短すぎます。");
}

// Our own fault is 3000, never 3049; a debug build stops at it.
TEST(ErrorTest, InternalErrorIsNotADamagedFile) {
  EXPECT_DEBUG_DEATH(
      {
        Error e = InternalError("行の順が崩れています。");
        EXPECT_EQ(e.number(), 3000);
        EXPECT_EQ(e.description(), "内部エラーです。行の順が崩れています。");
      },
      "internal error");
}

// A layer's own sentence gets its names in order, slot by slot, then the
// tail; the reason is the one given.
TEST(ErrorTest, SentenceErrorFillsTheSlotsInOrder) {
  const Error error =
      SentenceError(ErrorNumber::kInputTableNotFound, "「|」と「|」の文。",
                    {"一", "二"}, "続き。", "理由。");
  EXPECT_EQ(error.number(), 3078);
  EXPECT_EQ(error.description(), "「一」と「二」の文。続き。");
  EXPECT_EQ(error.reason(), "理由。");
  // Fewer names than slots leave the rest as they are: a test of the
  // layer's table catches a sentence given too few.
  EXPECT_EQ(
      SentenceError(ErrorNumber::kDeviceIo, "|と|。", {"一"}).description(),
      "一と|。");
}

Result<int> Half(int x) {
  if (x % 2 != 0) return MakeError(ErrorNumber::kInternalFault, {}, "奇数");
  return x / 2;
}

Result<int> Quarter(int x) {
  KESTROVA_ASSIGN_OR_RETURN(int half, Half(x));
  KESTROVA_ASSIGN_OR_RETURN(int quarter, Half(half));
  return quarter;
}

TEST(ErrorTest, ResultPropagates) {
  EXPECT_EQ(Quarter(8).value(), 2);
  ASSERT_FALSE(Quarter(6).ok());
  EXPECT_EQ(Quarter(6).error().number(), 3000);
}

// A Result made from a successful Status has no value to give: it is the
// internal fault, in every build, and never undefined.
TEST(ErrorTest, ResultFromASuccessIsTheInternalFault) {
  const Result<int> result = Status::Ok();
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error().number(), 3000);
  test_support::ExpectJapanese(result.error().description());
  const Result<std::string> failed = Status(MakeError(ErrorNumber::kDiskFull));
  EXPECT_EQ(failed.error().number(), 61);
}

}  // namespace
}  // namespace kestrova
