// An open Jet database file (Access 97 / Jet3, Access 2000-2003 / Jet4,
// and unencrypted ACE files of the same layout), read only: a header, a
// catalog and the tables they lead to (jet_file.cc).

#ifndef KESTROVA_ENGINE_JET_JET_FILE_H_
#define KESTROVA_ENGINE_JET_JET_FILE_H_

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "engine/jet/second_look.h"
#include "engine/jet/table.h"
#include "engine/jet/version.h"

namespace kestrova::jet {

class FileSource;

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

// The seam by which a file is opened for reading: OpenSharedFile()
// (page_file.h) unless a test gives its own.
using FileOpener =
    std::function<Result<std::unique_ptr<FileSource>>(const std::string& path)>;

struct OpenOptions {
  // The database password to give (a link's PWD); empty: none.
  std::string password;
  // Empty: the rules of the system we run on (link.h).
  LinkPathResolver link_path;
  // Empty: OpenSharedFile(). Used for the file and the files of its links.
  FileOpener open_file;
  // When a file that seemed damaged is looked at again (second_look.h).
  SecondLookPolicy second_look;
};

class JetFile {
 public:
  virtual ~JetFile() = default;

  // Opens the file for shared reading and reads its header. Fails with
  // 3024 (missing), 3044 (bad path), 3045 / 3051 (held by another
  // program), 3343 (not a Jet file, unknown version), 3049 (damaged),
  // 3031 (the database has a password other than the one given).
  static Result<std::unique_ptr<JetFile>> Open(const std::string& path,
                                               OpenOptions options = {});

  virtual JetVersion version() const = 0;
  // The code page of Jet3 text (from the header); 0 is the system's ANSI
  // code page, which we take as 1252.
  virtual int code_page() const = 0;
  // The sort order, as a Windows locale id (1033 General, 1041 Japanese).
  virtual int sort_order() const = 0;

  // The user tables (not MSys*), in catalog order; local ones only.
  virtual Result<std::vector<std::string>> UserTableNames() = 0;
  // The linked tables, in catalog order.
  virtual Result<std::vector<LinkedTable>> LinkedTables() {
    return std::vector<LinkedTable>();
  }
  // A table found by name as Jet finds it (letter case ignored); 3078 if
  // there is none. A link to a table of another Access file is followed
  // (link.h), a chain of them kMaxLinkSteps links at most; other links
  // fail with 3151 or 3170. A linked file is opened once, when a table of
  // it is first opened, and kept open with this file: every table opened
  // through it reads that one open file, as a local table reads this one.
  virtual Result<std::unique_ptr<Table>> OpenTable(std::string_view name) = 0;

  // `error` as it is, or 3197 for a damaged file (3049) when this file or
  // a linked file opened through it is now of another size than at open,
  // or when a second look (second_look.h) finds bytes that it read
  // changed: another program wrote it while it was read, and the
  // structures that seemed damaged came from two states of it.
  virtual Error ChangeOrDamage(const Error& error) { return error; }
};

// Opens a file already reached through a FileSource (page_file.h), such
// as a file image in memory for tests and the fuzz target. Reads the
// header and the catalog, and fails as JetFile::Open does, less the
// failures of opening the file itself. A relative link is taken from the
// current folder (the image has no folder of its own).
Result<std::unique_ptr<JetFile>> OpenJetFile(std::unique_ptr<FileSource> source,
                                             OpenOptions options = {});

}  // namespace kestrova::jet

#endif  // KESTROVA_ENGINE_JET_JET_FILE_H_
