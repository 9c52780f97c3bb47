// The catalog: the rows of the system table MSysObjects, whose definition
// is always at page 2. Each names one object of the database; a table's
// Id is the page of its definition.
//
//   COLUMN    TYPE     USE
//   Id        long     the table definition page (for a table)
//   Name      text     the object's name
//   Type      integer  kTableObject for a local table, kAccessLinkObject
//                      for a table of another file (an Access database,
//                      or another kind through an installable driver),
//                      kOdbcLinkObject for an ODBC table; queries and
//                      containers have other types
//   Flags     long     kSystemObjectFlags mark system objects (a hidden
//                      object has 0x08, and is listed all the same)
//   Database  memo     a link: the path of the other file, as Windows
//                      writes it (absolute, UNC, or relative to the folder
//                      of this file)
//   Connect   memo     a link: Null or "" for an Access file, ";PWD=..."
//                      or "MS Access;PWD=..." for one with a password; a
//                      driver name first ("Excel 8.0;...") for other files;
//                      an ODBC connection string for kOdbcLinkObject
//   ForeignName text   a link: the table's name in the other source

#ifndef KESTROVA_ENGINE_JET_CATALOG_H_
#define KESTROVA_ENGINE_JET_CATALOG_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "engine/jet/file_state.h"

namespace kestrova::jet {

inline constexpr uint32_t kCatalogPage = 2;
inline constexpr int kTableObject = 1;
inline constexpr int kOdbcLinkObject = 4;
inline constexpr int kAccessLinkObject = 6;
inline constexpr uint32_t kSystemObjectFlags = 0x80000002;

struct CatalogEntry {
  std::string name;
  int type = 0;
  uint32_t flags = 0;
  uint32_t id = 0;
  // Links only; Null is "".
  std::string database;
  std::string connect;
  std::string foreign_name;

  bool is_link() const {
    return type == kAccessLinkObject || type == kOdbcLinkObject;
  }
};

class Catalog {
 public:
  // Reads every row of MSysObjects. A catalog without the columns Id,
  // Name, Type and Flags, or damaged, is a 3049 (Database, Connect and
  // ForeignName are read where they are there).
  static Result<Catalog> Read(std::shared_ptr<FileState> file);

  // The local tables a user made, in catalog order: those without the
  // system flags and not named MSys... (letter case ignored); links are
  // not among them (Links()). Hidden tables are user tables too.
  std::vector<std::string> UserTableNames() const;

  // The linked tables (both kinds), in catalog order.
  std::vector<const CatalogEntry*> Links() const;

  // The table named `name`, letter case ignored as Jet ignores it
  // (NamesMatch of collation.h); every table, the system ones and the
  // links too. nullptr when there is none.
  const CatalogEntry* FindTable(std::string_view name) const;

 private:
  std::vector<CatalogEntry> entries_;
};

}  // namespace kestrova::jet

#endif  // KESTROVA_ENGINE_JET_CATALOG_H_
