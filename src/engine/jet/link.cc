#include "engine/jet/link.h"

#include "engine/jet/connect_string.h"
#include "engine/jet/link_failure.h"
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

// 'P', or 'P' (R) when the path led elsewhere. A path that may not be
// shown is told of without it, and so is where it led.
std::string QuotedPath(std::string_view path, std::string_view resolved) {
  if (path == kHiddenPath) return std::string(kHiddenPath);
  std::string text = "'";
  text += path;
  text += "'";
  if (!resolved.empty() && resolved != path) {
    text += " (";
    text += resolved;
    text += ")";
  }
  return text;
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

Error LinkedFileError(const Error& cause, std::string_view table,
                      std::string_view path, std::string_view resolved,
                      bool password_given) {
  const std::string shown = QuotedPath(path, resolved);
  switch (static_cast<ErrorNumber>(cause.number())) {
    case ErrorNumber::kDatabaseFileNotFound:
      return MakeLinkError(LinkFailure::kFileNotFound, {shown, table});
    case ErrorNumber::kInvalidPath:
      return MakeLinkError(LinkFailure::kInvalidPath, {shown, table}, &cause);
    case ErrorNumber::kUnrecognizedFormat:
      return MakeLinkError(LinkFailure::kUnrecognizedFormat, {table, shown});
    case ErrorNumber::kInvalidPassword:
      return MakeLinkError(password_given ? LinkFailure::kWrongPassword
                                          : LinkFailure::kMissingPassword,
                           {table, shown});
    default:
      return MakeLinkError(LinkFailure::kCannotOpen, {table, shown}, &cause);
  }
}

Error ForeignTableMissing(std::string_view table, std::string_view foreign_name,
                          std::string_view path, std::string_view resolved) {
  return MakeLinkError(LinkFailure::kForeignTableMissing,
                       {foreign_name, table, QuotedPath(path, resolved)});
}

Error LinkChainTooLong(std::string_view table) {
  return MakeLinkError(LinkFailure::kChainTooLong,
                       {table, std::to_string(kMaxLinkSteps)});
}

Error UnreadLinkError(std::string_view table, const LinkTarget& target) {
  if (target.kind == LinkKind::kOdbc) {
    if (target.shown.empty())
      return MakeLinkError(LinkFailure::kOdbcUnnamed, {table});
    return MakeLinkError(LinkFailure::kOdbcSource, {target.shown, table});
  }
  if (target.shown.empty())
    return MakeLinkError(LinkFailure::kNoDriver, {table});
  return MakeLinkError(LinkFailure::kDriver, {target.shown, table});
}

}  // namespace kestrova::jet
