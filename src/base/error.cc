/*
 * Turns an error number, with an optional object name and reason, into the Japanese description
 * that an Error carries. MakeError looks the number up in TextsOf, picks the plain or the named
 * text, sets the name into its slot and appends the reason. FolderNotWritable and SentenceError
 * bypass that table and fill other sentences through FillSlots. Error::Named goes back through
 * MakeError with the stored number and reason, which is one use of keeping the reason apart from
 * the description.
 */
#include "base/error.h"

#include <cassert>
#include <initializer_list>

namespace kestrova {
namespace {

// Both views point at string literals, which live as long as the program, so a caller may keep
// them after the ErrorTexts that held them is gone.
struct ErrorTexts {
  std::string_view plain;  // names no object
  std::string_view named;  // '|' where the object's name goes; may be empty
};

// In UTF-8 every byte of a multi-byte character is 0x80 or above, so a bytewise search for this
// ASCII character cannot stop inside a Japanese one.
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
    // The named text equals that of kFileNotFound, so once a name is given only the number tells
    // 3024 from 53.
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
    // The slot stands in parentheses here, not in quotes; the tests accept just these two pairs
    // around a slot.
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
  // Reached by a value outside the enumeration, such as 12345 cast to ErrorNumber. MakeError then
  // has just the name in parentheses and the reason to show.
  return {"", ""};
}
// clang-format on

// 75 told of a folder, in the words of the table above.
constexpr std::string_view kFolderNotWritable =
    "フォルダ '|' に書き込めません。フォルダへの書き込みが許可されているか、"
    "読み取り専用のドライブでないかを確認してください。";

// `text` with each '|' replaced by the next of `names`.
std::string FillSlots(std::string_view text,
                      std::initializer_list<std::string_view> names) {
  std::string filled;
  auto name = names.begin();
  for (char c : text) {
    // Inserted names are not scanned again, so a '|' inside a name stays as it is. When the names
    // run out, later slots are copied literally: "|, |" with the one name "a" gives "a, |".
    // Surplus names are ignored.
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

Error SentenceError(ErrorNumber number, std::string_view sentence,
                    std::initializer_list<std::string_view> names,
                    std::string_view tail, std::string_view reason) {
  std::string text = FillSlots(sentence, names);
  // Added after the slots are filled, so a '|' in the tail is never taken for one. The reason is
  // stored but not added to the description; a caller that wants it shown must put it in the
  // sentence or the tail.
  text += tail;
  return Error(static_cast<int>(number), std::move(text), std::string(reason));
}

std::string Error::ToString() const {
  return std::to_string(number_) + ": " + description_;
}

// Builds the description anew from the number's table entry, so the old wording, including any
// earlier name, is dropped. The stored reason is appended again, and an empty name gives the plain
// text.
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
  // An empty named text gives npos, which sends a non-empty name to the parentheses branch below.
  const size_t slot = texts.named.find(kNameSlot);
  if (name.empty()) {
    text = texts.plain;
  } else if (slot != std::string_view::npos) {
    text = texts.named.substr(0, slot);
    text += name;
    // For kItemNotFound and "Qty" the slot is at byte 14, so bytes 0 to 13, the name, and the rest
    // from byte 15 are joined.
    text += texts.named.substr(slot + 1);
  } else {
    text = texts.plain;
    text += "（";
    text += name;
    text += "）";
  }
  // Joined without a separator, so the reason has to read as a sentence of its own after the text.
  text += reason;
  return Error(static_cast<int>(number), std::move(text), std::string(reason));
}

Error OkStatusError() {
  // Calls MakeError directly, not InternalError, so a debug build gets this error back too and
  // does not stop at the assert.
  return MakeError(ErrorNumber::kInternalFault, {},
                   "成功した処理から結果の値を取り出そうとしました。");
}

Error InternalError(std::string_view reason) {
  // The literal is a non-null pointer, so the condition is still false; it is there to appear in
  // the assert's output, which the death test matches. With NDEBUG the line vanishes and the error
  // is returned.
  assert(false && "internal error");
  return MakeError(ErrorNumber::kInternalFault, {}, reason);
}

}  // namespace kestrova
