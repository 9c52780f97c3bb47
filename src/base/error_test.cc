#include "base/error.h"

#include <gtest/gtest.h>

#include "testing/japanese_text.h"

namespace kestrova {
namespace {

// Every number the program reports, with its two texts spelled out: the
// one that names nothing and the one with '|' where the object's name
// goes ("" when the sentence names nothing). Written out here, not read
// from the program's table, so that a changed or lost text is caught.
// clang-format off
const struct {
  ErrorNumber number;
  int value;
  const char* plain;
  const char* named;
} kTexts[] = {
    {ErrorNumber::kFileNotFound, 53,
     "ファイルが見つかりません。",
     "ファイル '|' が見つかりません。"},
    {ErrorNumber::kDeviceIo, 57,
     "デバイス I/O エラーです。",
     "ファイル '|' の読み書き中にデバイス I/O エラーが発生しました。"},
    {ErrorNumber::kDiskFull, 61,
     "ディスクの空き容量が不足しています。",
     "ディスクの空き容量が不足しているため、ファイル '|' に書き込めません。"},
    {ErrorNumber::kPermissionDenied, 70,
     "書き込みできません。アクセスが拒否されました。",
     "ファイル '|' に書き込みできません。アクセスが拒否されました。"},
    {ErrorNumber::kPathFileAccess, 75,
     "パス名またはファイル名が正しくありません。",
     "ファイル '|' にアクセスできません。パス名またはファイル名が正しくないか、書き込みが許可されていません。"},
    {ErrorNumber::kInternalFault, 3000,
     "内部エラーです。", ""},
    {ErrorNumber::kNoCurrentRecord, 3021,
     "カレント レコードがありません。", ""},
    {ErrorNumber::kDatabaseFileNotFound, 3024,
     "データベース ファイルが見つかりません。",
     "ファイル '|' が見つかりません。"},
    {ErrorNumber::kInvalidPassword, 3031,
     "パスワードが正しくありません。", ""},
    {ErrorNumber::kDiskOrNetwork, 3043,
     "ディスクまたはネットワークのエラーです。", ""},
    {ErrorNumber::kInvalidPath, 3044,
     "パスが正しくありません。",
     "'|' は正しいパスではありません。"},
    {ErrorNumber::kFileInUse, 3045,
     "ファイルは既に使用されています。",
     "'|' を使用できません。ファイルは既に使用されています。"},
    {ErrorNumber::kDatabaseDamaged, 3049,
     "データベースを開けません。ファイルが壊れている可能性があります。",
     "データベース '|' を開けません。ファイルが壊れている可能性があります。"},
    {ErrorNumber::kExclusiveOrNoPermission, 3051,
     "ファイルは他のユーザーが排他的に使用しているか、開くためのアクセス許可がありません。",
     "ファイル '|' を開けません。他のユーザーが排他的に使用しているか、開くためのアクセス許可がありません。"},
    {ErrorNumber::kTooFewParameters, 3061,
     "パラメータが少なすぎます。SQL の列名が見つかりません。",
     "パラメータが少なすぎます。列 '|' が見つかりません。"},
    {ErrorNumber::kSyntaxInExpression, 3075,
     "クエリ式の構文エラーです。",
     "クエリ式 '|' の構文エラーです。"},
    {ErrorNumber::kInputTableNotFound, 3078,
     "入力テーブルまたはクエリが見つかりません。",
     "入力テーブルまたはクエリ '|' が見つかりません。"},
    {ErrorNumber::kOrderByConflictsWithDistinct, 3093,
     "ORDER BY 句が DISTINCT と競合しています。",
     "ORDER BY 句 (|) が DISTINCT と競合しています。"},
    {ErrorNumber::kInvalidSqlStatement, 3129,
     "SQL ステートメントが正しくありません。'SELECT' を使用してください。",
     "SQL ステートメントが正しくありません。'|' ではなく 'SELECT' を使用してください。"},
    {ErrorNumber::kSyntaxInFrom, 3131,
     "FROM 句の構文エラーです。",
     "FROM 句の構文エラーです ('|' の付近)。"},
    {ErrorNumber::kSyntaxInOrderBy, 3138,
     "ORDER BY 句の構文エラーです。",
     "ORDER BY 句の構文エラーです ('|' の付近)。"},
    {ErrorNumber::kSelectReservedWord, 3141,
     "SELECT ステートメントに予約語、間違った引数名、または記号が含まれています。",
     "SELECT ステートメントに予約語、間違った引数名、または記号 '|' が含まれています。"},
    {ErrorNumber::kCharactersAfterEnd, 3142,
     "SQL ステートメントの後に文字が見つかりました。",
     "SQL ステートメントの後に文字 '|' が見つかりました。"},
    {ErrorNumber::kOdbcConnectFailed, 3151,
     "ODBC -- 接続に失敗しました。",
     "ODBC -- データ ソース '|' への接続に失敗しました。"},
    {ErrorNumber::kInstallableIsamNotFound, 3170,
     "インストール可能な ISAM が見つかりません。",
     "インストール可能な ISAM '|' が見つかりません。"},
    {ErrorNumber::kDataChanged, 3197,
     "ほかのプログラムがデータを変更したため、処理を中止しました。",
     "ほかのプログラムがテーブル '|' を読み取りの途中で変更したため、処理を中止しました。"},
    {ErrorNumber::kItemNotFound, 3265,
     "このコレクションにアイテムが見つかりません。",
     "アイテム '|' はこのコレクションにありません。"},
    {ErrorNumber::kUnrecognizedFormat, 3343,
     "データベースの形式を認識できません。",
     "データベースの形式 '|' を認識できません。"},
};
// clang-format on

TEST(ErrorTest, EveryNumberHasItsTexts) {
  for (const auto& t : kTexts) {
    SCOPED_TRACE(t.value);
    EXPECT_EQ(static_cast<int>(t.number), t.value);
    EXPECT_EQ(ErrorText(t.number), t.plain);
    EXPECT_EQ(NamedErrorText(t.number), t.named);
    test_support::ExpectJapanese(t.plain);
    EXPECT_EQ(MakeError(t.number).description(), t.plain);
    EXPECT_EQ(MakeError(t.number).number(), t.value);
  }
  // A number outside the enumeration has no text rather than another's.
  EXPECT_EQ(ErrorText(static_cast<ErrorNumber>(12345)), "");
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
