/*
 * Builds the Error for a linked table that cannot be followed, picking a sentence and number from
 * a constant table by the failure's enum value. The caller's names fill the '|' slots from left to
 * right, so their order must suit the row: some sentences put the path first, others the link. Two
 * of the failures also end with text taken from the error that opening the other file gave.
 */
#include "engine/jet/link_failure.h"

#include <cstddef>
#include <string>

namespace kestrova::jet {
namespace {

// The sentences of a linked table that cannot be followed (LinkFailure,
// in its order), with the number each is reported under; the slots are
// filled as link_failure.h lists them.
struct LinkFailureText {
  // Repeats the row's position as an enum value, so that a row out of order can be detected.
  LinkFailure failure;
  ErrorNumber number;  // kCannotOpen: the cause's
  std::string_view text;
};

// clang-format off
constexpr LinkFailureText kLinkFailureTexts[] = {
    {LinkFailure::kFileNotFound, ErrorNumber::kDatabaseFileNotFound,
     "ファイル | が見つかりません。リンク テーブル '|' のリンク先のファイル名を確認してください。"},
    {LinkFailure::kInvalidPath, ErrorNumber::kInvalidPath,
     "| は正しいパスではありません。リンク テーブル '|' のリンク先のパス名が正しいか、パスが示すサーバーまたはドライブに接続されているかを確認してください。"},
    {LinkFailure::kUnrecognizedFormat, ErrorNumber::kUnrecognizedFormat,
     "リンク テーブル '|' のリンク先 | は、データベースの形式を認識できません。"},
    {LinkFailure::kWrongPassword, ErrorNumber::kInvalidPassword,
     "パスワードが正しくありません。リンク テーブル '|' のリンク先 | のデータベース パスワードと、リンクの接続文字列のパスワードが一致しません。"},
    {LinkFailure::kMissingPassword, ErrorNumber::kInvalidPassword,
     "パスワードが正しくありません。リンク テーブル '|' のリンク先 | にはデータベース パスワードが設定されていますが、リンクの接続文字列にパスワードがありません。"},
    {LinkFailure::kCannotOpen, ErrorNumber::kInternalFault,
     "リンク テーブル '|' のリンク先 | を開けません。"},
    {LinkFailure::kForeignTableMissing, ErrorNumber::kInputTableNotFound,
     "入力テーブルまたはクエリ '|' が見つかりません。リンク テーブル '|' のリンク先 | に、このテーブルがあるか確認してください。"},
    {LinkFailure::kChainTooLong, ErrorNumber::kInputTableNotFound,
     "リンク テーブル '|' のリンクをたどれません。リンクが循環しているか、| 段を超えてつながっています。"},
    {LinkFailure::kOdbcSource, ErrorNumber::kOdbcConnectFailed,
     "ODBC -- データ ソース '|' への接続に失敗しました。リンク テーブル '|' は ODBC のリンクで、このプログラムは ODBC のデータ ソースを読みません。"},
    {LinkFailure::kOdbcUnnamed, ErrorNumber::kOdbcConnectFailed,
     "ODBC -- 接続に失敗しました。リンク テーブル '|' は ODBC のリンクで、このプログラムは ODBC のデータ ソースを読みません。"},
    {LinkFailure::kDriver, ErrorNumber::kInstallableIsamNotFound,
     "インストール可能な ISAM '|' が見つかりません。リンク テーブル '|' は Access 以外のファイルへのリンクで、このプログラムは読みません。"},
    {LinkFailure::kNoDriver, ErrorNumber::kInstallableIsamNotFound,
     "インストール可能な ISAM が見つかりません。リンク テーブル '|' の接続文字列は、このプログラムが読むドライバ名で始まっていません。Access のファイルへのリンクの接続文字列は ';' で始まります。"},
};
// clang-format on

}  // namespace

Error MakeLinkError(LinkFailure failure,
                    std::initializer_list<std::string_view> names,
                    const Error* cause) {
  // The enum value is the index, so a new failure needs its row at the same position: kCannotOpen
  // is 5 and takes the sixth row.
  const LinkFailureText& entry =
      kLinkFailureTexts[static_cast<size_t>(failure)];
  if (entry.failure != failure)
    return InternalError("リンクのエラーの文が表の順に並んでいません。");
  ErrorNumber number = entry.number;
  std::string tail;
  if (failure == LinkFailure::kInvalidPath ||
      failure == LinkFailure::kCannotOpen) {
    // Only these two failures read the cause; the others ignore one that is passed.
    if (cause == nullptr)
      return InternalError("リンクのエラーに元のエラーが渡されていません。");
    if (failure == LinkFailure::kCannotOpen) {
      // The cause's own named text would name the file a second time.
      number = static_cast<ErrorNumber>(cause->number());
      // With a kFileInUse cause the number becomes 3045, and the tail is that number's general
      // text, then the cause's reason.
      tail = ErrorText(number);
    }
    // Appended, since kCannotOpen has already put text in the tail; kInvalidPath adds the reason
    // alone and keeps 3044.
    tail += cause->reason();
  }
  return SentenceError(number, entry.text, names, tail);
}

}  // namespace kestrova::jet
