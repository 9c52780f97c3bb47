/*
 * Turns error numbers into Error objects whose text comes from one compile-time table. MakeError
 * looks the number up through ErrorText, adds the detail in brackets and stores the number as a
 * plain int, so callers compare against values such as 3078. InternalError takes the same path
 * with a fixed number, after an assert. Nothing here keeps state between calls.
 */
#include "platform/error.h"

#include <array>
#include <cassert>

namespace kestrova {
namespace {

// One row of the table. The text is a view of a string literal, so it stays valid for the whole
// run and the table needs no start-up code.
struct ErrorEntry {
  ErrorNumber number;
  std::string_view text;
};

// Every error number the program can report, with its text. The texts are
// our own wording; the numbers are the ones Jet and Windows users know.
// clang-format off
constexpr std::array kErrorTable = {
    ErrorEntry{ErrorNumber::kFileNotFound, "ファイルが見つかりません。"},
    ErrorEntry{ErrorNumber::kDeviceIo, "デバイス I/O エラーです。"},
    ErrorEntry{ErrorNumber::kDiskFull, "ディスクの空き容量が不足しています。"},
    ErrorEntry{ErrorNumber::kPermissionDenied, "書き込みできません。アクセスが拒否されました。"},
    ErrorEntry{ErrorNumber::kPathFileAccess, "パス名またはファイル名が正しくありません。"},
    ErrorEntry{ErrorNumber::kReserved, "データベース エンジンの内部エラーです。"},
    ErrorEntry{ErrorNumber::kNoCurrentRecord, "カレント レコードがありません。"},
    ErrorEntry{ErrorNumber::kDatabaseFileNotFound, "データベース ファイルが見つかりません。"},
    ErrorEntry{ErrorNumber::kInvalidPassword, "パスワードが正しくありません。"},
    ErrorEntry{ErrorNumber::kDiskOrNetwork, "ディスクまたはネットワークのエラーです。"},
    ErrorEntry{ErrorNumber::kInvalidPath, "パスが正しくありません。"},
    ErrorEntry{ErrorNumber::kFileInUse, "ファイルは既に使用されています。"},
    ErrorEntry{ErrorNumber::kDatabaseDamaged, "データベースを開けません。ファイルが壊れている可能性があります。"},
    ErrorEntry{ErrorNumber::kExclusiveOrNoPermission, "ファイルは他のユーザーが排他的に使用しているか、開くためのアクセス許可がありません。"},
    ErrorEntry{ErrorNumber::kTooFewParameters, "パラメータが少なすぎます。SQL の列名が見つかりません。"},
    ErrorEntry{ErrorNumber::kSyntaxInExpression, "クエリ式の構文エラーです。"},
    ErrorEntry{ErrorNumber::kInputTableNotFound, "入力テーブルまたはクエリが見つかりません。"},
    ErrorEntry{ErrorNumber::kOrderByConflictsWithDistinct, "ORDER BY 句が DISTINCT と競合しています。"},
    ErrorEntry{ErrorNumber::kSyntaxInUnion, "SQL ステートメントが正しくありません。"},
    ErrorEntry{ErrorNumber::kSyntaxInFrom, "FROM 句の構文エラーです。"},
    ErrorEntry{ErrorNumber::kSyntaxInOrderBy, "ORDER BY 句の構文エラーです。"},
    ErrorEntry{ErrorNumber::kSelectReservedWord, "SELECT ステートメントに予約語、間違った引数名、または記号が含まれています。"},
    ErrorEntry{ErrorNumber::kCharactersAfterEnd, "SQL ステートメントの後に文字が見つかりました。"},
    ErrorEntry{ErrorNumber::kDataChanged, "ほかのユーザーがデータを変更したため、処理を中止しました。"},
    ErrorEntry{ErrorNumber::kItemNotFound, "このコレクションにアイテムが見つかりません。"},
    ErrorEntry{ErrorNumber::kUnrecognizedFormat, "データベースの形式を認識できません。"},
};
// clang-format on

}  // namespace

std::string Error::ToString() const {
  return std::to_string(number_) + ": " + description_;
}

// A linear search, so the order of the table does not matter; if a number stood there twice, the
// first entry would win.
std::string_view ErrorText(ErrorNumber number) {
  for (const ErrorEntry& entry : kErrorTable) {
    if (entry.number == number) return entry.text;
  }
  // A number without an entry is no failure here: MakeError then builds a description from the
  // detail alone, or an empty one.
  return {};
}

Error MakeError(ErrorNumber number, std::string_view detail) {
  std::string text(ErrorText(number));
  // Without this test an error that names no object would end in an empty " ()".
  if (!detail.empty()) {
    text += " (";
    text += detail;
    text += ")";
  }
  return Error(static_cast<int>(number), std::move(text));
}

Error InternalError(std::string_view detail) {
  // Under NDEBUG the assert vanishes and control goes on to the return, so callers must still
  // handle the Error.
  assert(false && "internal error");
  return MakeError(ErrorNumber::kReserved, detail);
}

}  // namespace kestrova
