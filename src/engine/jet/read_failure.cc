#include "engine/jet/read_failure.h"

#include <string_view>
#include <utility>

namespace kestrova::jet {
namespace {

// The sentences of a failed read of a database file, by number: the file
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

}  // namespace

Error MakeReadError(const Error& cause, const ReadFailureNames& names) {
  if (names.empty()) return cause;
  for (const ReadFailureTexts& texts : kReadFailureTexts) {
    if (static_cast<int>(texts.number) != cause.number()) continue;
    if (names.link.empty()) {
      return SentenceError(texts.number, texts.database, {names.database},
                           cause.reason(), cause.reason());
    }
    // The stored path, and where it led when that is elsewhere.
    std::string path = "'" + names.link_path + "'";
    if (names.database != names.link_path) path += " (" + names.database + ")";
    return SentenceError(texts.number, texts.linked, {names.link, path},
                         cause.reason(), cause.reason());
  }
  return cause;
}

}  // namespace kestrova::jet
