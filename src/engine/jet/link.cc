#include "engine/jet/link.h"

#include "engine/jet/connect_string.h"
#include "text/ascii.h"

namespace kestrova::jet {
namespace {

constexpr std::string_view kAccessDriver = "MS Access";
constexpr std::string_view kOdbcPrefix = "ODBC";

// The ODBC source's name: its DSN, else its file DSN or driver, so that
// the user knows which source it is; never anything else of the string,
// and "" when none of them may be shown.
std::string OdbcSourceName(const ConnectString& connect) {
  for (std::string_view key : {"DSN", "FILEDSN", "DRIVER"}) {
    if (auto value = connect.ShowableValue(key)) {
      std::string_view name(*value);
      while (name.front() == ' ' || name.front() == '\t') name.remove_prefix(1);
      while (name.back() == ' ' || name.back() == '\t') name.remove_suffix(1);
      return std::string(name);
    }
  }
  return "";
}

bool HasDriveLetter(std::string_view path) {
  return path.size() >= 2 && path[1] == ':' && AsciiLower(path[0]) >= 'a' &&
         AsciiLower(path[0]) <= 'z';
}

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

bool IsUnc(std::string_view path) {
  return path.size() >= 2 && IsSeparator(path[0]) && IsSeparator(path[1]);
}

std::string Quoted(std::string_view text) {
  std::string quoted = "'";
  quoted += text;
  quoted += "'";
  return quoted;
}

// 'P', or 'P' (R) when the path led elsewhere. A path that may not be
// shown is told of without it, and so is where it led.
std::string QuotedPath(std::string_view path, std::string_view resolved) {
  if (path == kHiddenPath) return std::string(kHiddenPath);
  std::string text = Quoted(path);
  if (!resolved.empty() && resolved != path) {
    text += " (";
    text += resolved;
    text += ")";
  }
  return text;
}

// "リンク テーブル 'T' のリンク先 'P'": who the link is, in every message.
std::string LinkAndPath(std::string_view table, std::string_view path,
                        std::string_view resolved) {
  return "リンク テーブル " + Quoted(table) + " のリンク先 " +
         QuotedPath(path, resolved);
}

}  // namespace

LinkTarget ReadLinkTarget(const CatalogEntry& entry) {
  const ConnectString connect = ParseConnect(entry.connect);
  LinkTarget target;
  if (entry.type == kOdbcLinkObject ||
      EqualIgnoringAsciiCase(connect.driver, kOdbcPrefix)) {
    target.kind = LinkKind::kOdbc;
    target.shown = OdbcSourceName(connect);
    return target;
  }
  // "PWD=x" or "MS Access PWD=x" stand where the driver word belongs: as
  // Jet takes it, a driver it does not know, and one not to be named.
  if (connect.parameter_in_driver_place ||
      (!connect.driver.empty() &&
       !EqualIgnoringAsciiCase(connect.driver, kAccessDriver))) {
    target.kind = LinkKind::kDriver;
    target.shown = connect.driver;
    return target;
  }
  target.kind = LinkKind::kAccess;
  target.path = entry.database;
  target.shown = entry.database;
  if (target.path.empty()) {
    target.path = connect.Value("DATABASE").value_or("");
    target.shown =
        connect.ShowableValue("DATABASE")
            .value_or(target.path.empty() ? "" : std::string(kHiddenPath));
  }
  target.password = connect.Value("PWD").value_or("");
  return target;
}

Result<std::string> ResolveWindowsLinkPath(std::string_view stored,
                                           std::string_view holder) {
  if (stored.empty() || stored.find('\0') != std::string_view::npos)
    return MakeError(ErrorNumber::kInvalidPath);
  if (HasDriveLetter(stored) || IsUnc(stored)) return std::string(stored);
  if (IsSeparator(stored.front())) {
    // Rooted on the holder's drive.
    if (HasDriveLetter(holder))
      return std::string(holder.substr(0, 2)) + std::string(stored);
    return std::string(stored);
  }
  const size_t cut = holder.find_last_of("\\/");
  if (cut == std::string_view::npos) return std::string(stored);
  return std::string(holder.substr(0, cut + 1)) + std::string(stored);
}

Result<std::string> ResolvePosixLinkPath(std::string_view stored,
                                         std::string_view holder) {
  if (stored.empty() || stored.find('\0') != std::string_view::npos ||
      HasDriveLetter(stored) || IsUnc(stored))
    return MakeError(ErrorNumber::kInvalidPath);
  std::string path(stored);
  for (char& c : path) {
    if (c == '\\') c = '/';
  }
  if (path.front() == '/') return path;
  const size_t cut = holder.rfind('/');
  if (cut == std::string_view::npos) return path;
  return std::string(holder.substr(0, cut + 1)) + path;
}

LinkPathResolver MapLinkPrefixes(LinkPrefixMap maps) {
  return
      [maps = std::move(maps)](std::string_view stored,
                               std::string_view holder) -> Result<std::string> {
        for (const auto& [prefix, folder] : maps) {
          const bool matches =
              !prefix.empty() && stored.size() >= prefix.size() &&
              EqualIgnoringAsciiCase(stored.substr(0, prefix.size()), prefix) &&
              (stored.size() == prefix.size() || IsSeparator(prefix.back()) ||
               IsSeparator(stored[prefix.size()]));
          if (!matches) continue;
          std::string rest(stored.substr(prefix.size()));
          for (char& c : rest) {
            if (c == '\\') c = '/';
          }
          if (!rest.empty() && rest.front() != '/')
            rest.insert(rest.begin(), '/');
          return folder + rest;
        }
        return DefaultLinkPath(stored, holder);
      };
}

Error LinkedFileError(const Error& cause, std::string_view table,
                      std::string_view path, std::string_view resolved,
                      bool password_given) {
  const int number = cause.number();
  std::string text;
  switch (static_cast<ErrorNumber>(number)) {
    case ErrorNumber::kDatabaseFileNotFound:
      text = "ファイル " + QuotedPath(path, resolved) +
             " が見つかりません。リンク テーブル " + Quoted(table) +
             " のリンク先のファイル名を確認してください。";
      break;
    case ErrorNumber::kInvalidPath:
      text = QuotedPath(path, resolved) +
             " は正しいパスではありません。リンク テーブル " + Quoted(table) +
             " のリンク先のパス名が正しいか、パスが示すサーバーまたはドライブに"
             "接続されているかを確認してください。" +
             cause.reason();
      break;
    case ErrorNumber::kUnrecognizedFormat:
      text = LinkAndPath(table, path, resolved) +
             " は、データベースの形式を認識できません。";
      break;
    case ErrorNumber::kInvalidPassword:
      text = password_given
                 ? "パスワードが正しくありません。" +
                       LinkAndPath(table, path, resolved) +
                       " のデータベース パスワードと、リンクの接続文字列の"
                       "パスワードが一致しません。"
                 : "パスワードが正しくありません。" +
                       LinkAndPath(table, path, resolved) +
                       " にはデータベース "
                       "パスワードが設定されていますが、リンクの接続文字列に"
                       "パスワードがありません。";
      break;
    default:
      // The cause's own text names the file too: its plain text, not to
      // name the path twice.
      text = LinkAndPath(table, path, resolved) + " を開けません。" +
             std::string(ErrorText(static_cast<ErrorNumber>(number))) +
             cause.reason();
      break;
  }
  return Error(number, std::move(text));
}

Error ForeignTableMissing(std::string_view table, std::string_view foreign_name,
                          std::string_view path, std::string_view resolved) {
  return Error(static_cast<int>(ErrorNumber::kInputTableNotFound),
               "入力テーブルまたはクエリ " + Quoted(foreign_name) +
                   " が見つかりません。" + LinkAndPath(table, path, resolved) +
                   " に、このテーブルがあるか確認してください。");
}

Error LinkChainTooLong(std::string_view table) {
  return Error(static_cast<int>(ErrorNumber::kInputTableNotFound),
               "リンク テーブル " + Quoted(table) +
                   " のリンクをたどれません。リンクが循環しているか、" +
                   std::to_string(kMaxLinkSteps) +
                   " 段を超えてつながっています。");
}

Error UnreadLinkError(std::string_view table, const LinkTarget& target) {
  if (target.kind == LinkKind::kOdbc) {
    const std::string source =
        target.shown.empty()
            ? std::string("接続")
            : "データ ソース " + Quoted(target.shown) + " への接続";
    return Error(static_cast<int>(ErrorNumber::kOdbcConnectFailed),
                 "ODBC -- " + source + "に失敗しました。リンク テーブル " +
                     Quoted(table) +
                     " は ODBC のリンクで、このプログラムは ODBC "
                     "のデータ ソースを読みません。");
  }
  if (target.shown.empty()) {
    return Error(static_cast<int>(ErrorNumber::kInstallableIsamNotFound),
                 "インストール可能な ISAM が見つかりません。リンク テーブル " +
                     Quoted(table) +
                     " の接続文字列は、このプログラムが読むドライバ名で始まって"
                     "いません。Access のファイルへのリンクの接続文字列は ';' "
                     "で始まります。");
  }
  return Error(static_cast<int>(ErrorNumber::kInstallableIsamNotFound),
               "インストール可能な ISAM " + Quoted(target.shown) +
                   " が見つかりません。リンク テーブル " + Quoted(table) +
                   " は Access 以外のファイルへのリンクで、このプログラムは"
                   "読みません。");
}

}  // namespace kestrova::jet
