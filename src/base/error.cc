#include "base/error.h"

#include <cassert>
#include <initializer_list>

namespace kestrova {
namespace {

struct ErrorTexts {
  std::string_view plain;  // names no object
  std::string_view named;  // '|' where the object's name goes; may be empty
};

constexpr char kNameSlot = '|';

// Every error number the program can report, with its texts: a switch
// without a default, so that a number added to ErrorNumber without its
// texts is a warning (-Wswitch, an error in CI builds). The texts are our
// own wording; the numbers, and the place of the object's name in the
// sentence, are the ones Jet and Windows users know.
// clang-format off
ErrorTexts TextsOf(ErrorNumber number) {
  switch (number) {
    case ErrorNumber::kOutOfMemory:
      return {"メモリが不足しています。", ""};
    case ErrorNumber::kFileNotFound:
      return {"ファイルが見つかりません。",
              "ファイル '|' が見つかりません。"};
    case ErrorNumber::kDeviceIo:
      return {"デバイス I/O エラーです。",
              "ファイル '|' の読み書き中にデバイス I/O エラーが発生しました。"};
    case ErrorNumber::kDiskFull:
      return {"ディスクの空き容量が不足しています。",
              "ディスクの空き容量が不足しているため、ファイル '|' に書き込めません。"};
    case ErrorNumber::kPermissionDenied:
      return {"書き込みできません。アクセスが拒否されました。",
              "ファイル '|' に書き込みできません。アクセスが拒否されました。"};
    case ErrorNumber::kPathFileAccess:
      return {"パス名またはファイル名が正しくありません。",
              "ファイル '|' にアクセスできません。パス名またはファイル名が正しくないか、書き込みが許可されていません。"};
    case ErrorNumber::kInternalFault:
      return {"内部エラーです。", ""};
    case ErrorNumber::kNoCurrentRecord:
      return {"カレント レコードがありません。", ""};
    case ErrorNumber::kDatabaseFileNotFound:
      return {"データベース ファイルが見つかりません。",
              "ファイル '|' が見つかりません。"};
    case ErrorNumber::kNotEnoughDiskSpace:
      return {"ディスクに十分な空き領域がありません。",
              "一時フォルダ '|' のあるディスクに十分な空き領域がありません。"};
    case ErrorNumber::kInvalidPassword:
      return {"パスワードが正しくありません。", ""};
    case ErrorNumber::kSystemResourceExceeded:
      return {"システム リソースが不足しています。",
              "一時フォルダ '|' に作業用のファイルを作成できないか、読み書きできません。"};
    case ErrorNumber::kDiskOrNetwork:
      return {"ディスクまたはネットワークのエラーです。", ""};
    case ErrorNumber::kInvalidPath:
      return {"パスが正しくありません。",
              "'|' は正しいパスではありません。"};
    case ErrorNumber::kFileInUse:
      return {"ファイルは既に使用されています。",
              "'|' を使用できません。ファイルは既に使用されています。"};
    case ErrorNumber::kDatabaseDamaged:
      return {"データベースを開けません。ファイルが壊れている可能性があります。",
              "データベース '|' を開けません。ファイルが壊れている可能性があります。"};
    case ErrorNumber::kExclusiveOrNoPermission:
      return {"ファイルは他のユーザーが排他的に使用しているか、開くためのアクセス許可がありません。",
              "ファイル '|' を開けません。他のユーザーが排他的に使用しているか、開くためのアクセス許可がありません。"};
    case ErrorNumber::kTooFewParameters:
      return {"パラメータが少なすぎます。SQL の列名が見つかりません。",
              "パラメータが少なすぎます。列 '|' が見つかりません。"};
    case ErrorNumber::kSyntaxInExpression:
      return {"クエリ式の構文エラーです。",
              "クエリ式 '|' の構文エラーです。"};
    case ErrorNumber::kInputTableNotFound:
      return {"入力テーブルまたはクエリが見つかりません。",
              "入力テーブルまたはクエリ '|' が見つかりません。"};
    case ErrorNumber::kOrderByConflictsWithDistinct:
      return {"ORDER BY 句が DISTINCT と競合しています。",
              "ORDER BY 句 (|) が DISTINCT と競合しています。"};
    case ErrorNumber::kInvalidSqlStatement:
      return {"SQL ステートメントが正しくありません。'SELECT' を使用してください。",
              "SQL ステートメントが正しくありません。'|' ではなく 'SELECT' を使用してください。"};
    case ErrorNumber::kSyntaxInFrom:
      return {"FROM 句の構文エラーです。",
              "FROM 句の構文エラーです ('|' の付近)。"};
    case ErrorNumber::kSyntaxInOrderBy:
      return {"ORDER BY 句の構文エラーです。",
              "ORDER BY 句の構文エラーです ('|' の付近)。"};
    case ErrorNumber::kSelectReservedWord:
      return {"SELECT ステートメントに予約語、間違った引数名、または記号が含まれています。",
              "SELECT ステートメントに予約語、間違った引数名、または記号 '|' が含まれています。"};
    case ErrorNumber::kCharactersAfterEnd:
      return {"SQL ステートメントの後に文字が見つかりました。",
              "SQL ステートメントの後に文字 '|' が見つかりました。"};
    case ErrorNumber::kOdbcConnectFailed:
      return {"ODBC -- 接続に失敗しました。",
              "ODBC -- データ ソース '|' への接続に失敗しました。"};
    case ErrorNumber::kInstallableIsamNotFound:
      return {"インストール可能な ISAM が見つかりません。",
              "インストール可能な ISAM '|' が見つかりません。"};
    case ErrorNumber::kDataChanged:
      return {"ほかのプログラムがデータを変更したため、処理を中止しました。",
              "ほかのプログラムがテーブル '|' を読み取りの途中で変更したため、処理を中止しました。"};
    case ErrorNumber::kItemNotFound:
      return {"このコレクションにアイテムが見つかりません。",
              "アイテム '|' はこのコレクションにありません。"};
    case ErrorNumber::kUnrecognizedFormat:
      return {"データベースの形式を認識できません。",
              "データベースの形式 '|' を認識できません。"};
  }
  return {"", ""};
}
// clang-format on

// 75 told of a folder, in the words of the table above.
constexpr std::string_view kFolderNotWritable =
    "フォルダ '|' に書き込めません。フォルダへの書き込みが許可されているか、"
    "読み取り専用のドライブでないかを確認してください。";

// The texts of a failed read of a database file, by number: the file
// alone ('|' its path), and a linked table's file ('|' the link's name,
// then its file's path in quotes, with where it led in parentheses).
struct ReadFailureTexts {
  ErrorNumber number;
  std::string_view database;
  std::string_view linked;
};

// clang-format off
constexpr ReadFailureTexts kReadFailureTexts[] = {
    {ErrorNumber::kDiskOrNetwork,
     "データベース '|' の読み取り中にディスクまたはネットワークのエラーが発生しました。",
     "リンク テーブル '|' のリンク先 | の読み取り中にディスクまたはネットワークのエラーが発生しました。"},
    {ErrorNumber::kDeviceIo,
     "データベース '|' の読み取り中にデバイス I/O エラーが発生しました。",
     "リンク テーブル '|' のリンク先 | の読み取り中にデバイス I/O エラーが発生しました。"},
};
// clang-format on

// The sentences of a linked table that cannot be followed (LinkFailure,
// in its order), with the number each is reported under; the slots are
// filled as error.h lists them.
struct LinkFailureText {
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

// `text` with each '|' replaced by the next of `names`.
std::string FillSlots(std::string_view text,
                      std::initializer_list<std::string_view> names) {
  std::string filled;
  auto name = names.begin();
  for (char c : text) {
    if (c == kNameSlot && name != names.end()) {
      filled += *name++;
    } else {
      filled += c;
    }
  }
  return filled;
}

}  // namespace

Error FolderNotWritable(std::string_view folder) {
  return Error(static_cast<int>(ErrorNumber::kPathFileAccess),
               FillSlots(kFolderNotWritable, {folder}));
}

Error MakeReadError(const Error& cause, const ReadFailureNames& names) {
  if (names.empty()) return cause;
  for (const ReadFailureTexts& texts : kReadFailureTexts) {
    if (static_cast<int>(texts.number) != cause.number()) continue;
    std::string text;
    if (names.link.empty()) {
      text = FillSlots(texts.database, {names.database});
    } else {
      // The stored path, and where it led when that is elsewhere.
      std::string path = "'" + names.link_path + "'";
      if (names.database != names.link_path)
        path += " (" + names.database + ")";
      text = FillSlots(texts.linked, {names.link, path});
    }
    text += cause.reason();
    return Error(cause.number(), std::move(text), cause.reason());
  }
  return cause;
}

Error MakeLinkError(LinkFailure failure,
                    std::initializer_list<std::string_view> names,
                    const Error* cause) {
  const LinkFailureText& entry =
      kLinkFailureTexts[static_cast<size_t>(failure)];
  if (entry.failure != failure)
    return InternalError("リンクのエラーの文が表の順に並んでいません。");
  std::string text = FillSlots(entry.text, names);
  int number = static_cast<int>(entry.number);
  if (failure == LinkFailure::kInvalidPath ||
      failure == LinkFailure::kCannotOpen) {
    if (cause == nullptr)
      return InternalError("リンクのエラーに元のエラーが渡されていません。");
    if (failure == LinkFailure::kCannotOpen) {
      // The cause's own named text would name the file a second time.
      number = cause->number();
      text += ErrorText(static_cast<ErrorNumber>(number));
    }
    text += cause->reason();
  }
  return Error(number, std::move(text));
}

std::string Error::ToString() const {
  return std::to_string(number_) + ": " + description_;
}

Error Error::Named(std::string_view name) const {
  return MakeError(static_cast<ErrorNumber>(number_), name, reason_);
}

std::string_view ErrorText(ErrorNumber number) { return TextsOf(number).plain; }

std::string_view NamedErrorText(ErrorNumber number) {
  return TextsOf(number).named;
}

Error MakeError(ErrorNumber number, std::string_view name,
                std::string_view reason) {
  const ErrorTexts texts = TextsOf(number);
  std::string text;
  const size_t slot = texts.named.find(kNameSlot);
  if (name.empty()) {
    text = texts.plain;
  } else if (slot != std::string_view::npos) {
    text = texts.named.substr(0, slot);
    text += name;
    text += texts.named.substr(slot + 1);
  } else {
    text = texts.plain;
    text += "（";
    text += name;
    text += "）";
  }
  text += reason;
  return Error(static_cast<int>(number), std::move(text), std::string(reason));
}

Error OkStatusError() {
  return MakeError(ErrorNumber::kInternalFault, {},
                   "成功した処理から結果の値を取り出そうとしました。");
}

Error InternalError(std::string_view reason) {
  assert(false && "internal error");
  return MakeError(ErrorNumber::kInternalFault, {}, reason);
}

}  // namespace kestrova
