// What a linked table is: the kind of thing it links to, how the open
// file lists it (jet_file.h), and the seam that turns its stored path
// into one to open, with which link.h follows links.

#ifndef KESTROVA_ENGINE_JET_LINKED_TABLE_H_
#define KESTROVA_ENGINE_JET_LINKED_TABLE_H_

#include <functional>
#include <string>
#include <string_view>

#include "base/error.h"

namespace kestrova::jet {

// What a linked table is a link to (link.h).
enum class LinkKind {
  kAccess,  // a table of another Access file: followed
  kDriver,  // a file of another kind, through an installable driver
  kOdbc,    // a table of an ODBC data source
};

// A linked table as a listing shows it: never with a password.
struct LinkedTable {
  std::string name;  // the name in this file
  LinkKind kind = LinkKind::kAccess;
  // kAccess: the other file's path as stored; kDriver: the driver's
  // name; kOdbc: the data source's name; "" when the Connect string holds
  // nothing that may be shown (link.h).
  std::string source;
  std::string foreign_name;  // the table's name there
};

// The seam by which a link's stored path (`stored`: as Windows wrote it,
// "C:\...", "\server\...", or relative) becomes a path to open. `holder`
// is the path of the file holding the link. Fails with 3044 for a path
// that cannot be one here.
using LinkPathResolver = std::function<Result<std::string>(
    std::string_view stored, std::string_view holder)>;

}  // namespace kestrova::jet

#endif  // KESTROVA_ENGINE_JET_LINKED_TABLE_H_
