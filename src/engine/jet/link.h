// Linked tables: a catalog row that names a table kept elsewhere.
//
// A split database keeps its data in a back-end file and, in the file
// people open, only links to its tables. We follow a link to a table of
// another Access file as Jet follows it: the other file is opened (read
// only, shared, through the same page file layer as the first) and the
// table is read there, with that file's columns, text encoding and sort
// order. Links to other kinds of source are refused with the numbers Jet
// gives where the source cannot be reached: 3151 for ODBC, 3170 for an
// installable driver (Excel, Text, dBASE, ...).
//
// The Connect text of a link (connect_string.h reads it into parts):
//
//   KIND                        CONNECT                        CATALOG TYPE
//   Access file                 Null or ""                     6
//   Access file with password   ";PWD=secret" or
//                               "MS Access;PWD=secret"         6
//   installable driver          "Excel 8.0;HDR=YES;..."        6
//   ODBC source                 "ODBC;DSN=name;UID=...;PWD=..." 4
//
// A link whose driver word is ODBC is taken as an ODBC source, whatever
// its catalog type.
//
// A first part that holds '=' ("PWD=secret", "MS Access PWD=secret") is
// a driver we do not know, as Jet takes it. A password never leaves this
// file: messages and listings name only the path, the driver or the data
// source, and none of them when it would show a part of the string that
// holds '='.

#ifndef KESTROVA_ENGINE_JET_LINK_H_
#define KESTROVA_ENGINE_JET_LINK_H_

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/error.h"
#include "engine/jet/catalog.h"
#include "engine/jet/linked_table.h"

namespace kestrova::jet {

// How many links a table is followed through (a link to a link to ...)
// before the chain is taken for a loop.
inline constexpr int kMaxLinkSteps = 4;

// What the texts say in place of a path in Connect that holds '=' and so
// may not be shown.
inline constexpr std::string_view kHiddenPath =
    "（接続文字列で指定されたパス）";

struct LinkTarget {
  LinkKind kind = LinkKind::kAccess;
  // kAccess only: the other file's path as stored, to open.
  std::string path;
  // What messages and listings show of the target: kAccess its path
  // (kHiddenPath for one in Connect that may not be shown), kDriver the
  // driver's word, kOdbc the data source's name ("" for none that may be
  // shown).
  std::string shown;
  // kAccess only: the database password to give ("" for none).
  std::string password;
};

// What the link `entry` (a row that is_link()) points to.
LinkTarget ReadLinkTarget(const CatalogEntry& entry);

// The rules by which a stored path becomes one to open (link_path.cc);
// `holder` is the path of the file that holds the link. Windows: a path
// with a drive letter ("C:\...") or a UNC path ("\\server\share\...") as
// it is, one rooted at "\" on the holder's drive or share ("\\server\share"
// for a holder on a share, "\\?\C:" or "\\?\UNC\server\share" for one in
// that form), any other in the holder's folder; "." and ".." are then
// taken out as Windows takes them out of a full path, never above that
// drive or share, also below a "\\?\" holder, whose paths Windows itself
// leaves as they are. A stored "\\?\" path and "C:file" (in the current
// folder of drive C:) are left to Windows. POSIX: backslashes become
// slashes, a relative path is taken in the holder's folder and "." and
// ".." are taken out the same way; a drive letter or a UNC path has no
// meaning here and fails with 3044 (tests map them through their own
// LinkPathResolver).
Result<std::string> ResolveWindowsLinkPath(std::string_view stored,
                                           std::string_view holder);
Result<std::string> ResolvePosixLinkPath(std::string_view stored,
                                         std::string_view holder);
// The rules of the system we run on (link_path_posix.cc,
// link_path_windows.cc).
Result<std::string> DefaultLinkPath(std::string_view stored,
                                    std::string_view holder);

// A resolver that reads a stored path beginning with one of the prefixes
// (PREFIX, DIR pairs, the first that fits; letter case ignored, the prefix
// ending where a folder's name ends, e.g. "Z:\\data") in the local folder
// DIR instead, the rest of the path below it with backslashes made
// slashes. A holder in one of the folders (the longest that holds it) is
// taken by its Windows name, so that a rooted or relative path in it
// follows Windows' rules there: a rooted path in a holder on a mapped
// share names that share. Any other path goes by DefaultLinkPath. For
// tests and tools on POSIX, where the drive a link names is somewhere
// else.
using LinkPrefixMap = std::vector<std::pair<std::string, std::string>>;
LinkPathResolver MapLinkPrefixes(LinkPrefixMap maps);

// The errors of following the link `table`, in Japanese with the names
// inside the sentence, as Jet's messages put them (the sentences are
// link_failure.h's LinkFailure). `path` is the path as
// stored, the one the user must fix (LinkTarget::shown: kHiddenPath for
// one that may not be shown); `resolved`, where it led, is shown after it
// when it differs (a relative or rooted path, one with ".." in it) and
// the path may be shown, "" when there is none.
//
// `cause` is the failure of opening the other file: 3024, 3044, 3343 and
// 3031 get their own sentence, any other keeps its number and text with
// the link named. `password_given`: whether the link carried a password
// (3031 is then a wrong one, else a missing one).
Error LinkedFileError(const Error& cause, std::string_view table,
                      std::string_view path, std::string_view resolved,
                      bool password_given);
// 3078: the other file has no table `foreign_name`.
Error ForeignTableMissing(std::string_view table, std::string_view foreign_name,
                          std::string_view path, std::string_view resolved);
// 3078: more than kMaxLinkSteps links in a row, or a loop of links.
Error LinkChainTooLong(std::string_view table);
// 3151 or 3170 for a link we do not read.
Error UnreadLinkError(std::string_view table, const LinkTarget& target);

}  // namespace kestrova::jet

#endif  // KESTROVA_ENGINE_JET_LINK_H_
