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
#include "engine/jet/linked_table.h"
#include "engine/jet/second_look.h"
#include "engine/jet/version.h"

namespace kestrova::jet {

class FileSource;
class JetFileReader;
class Table;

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

// An open file. It hands each call to its reader (jet_file.cc), which
// keeps the header, the catalog, the pages and the linked files opened
// through it, none of which a caller sees.
class JetFile {
 public:
  // Made by Open() and OpenJetFile().
  explicit JetFile(std::unique_ptr<JetFileReader> reader);
  ~JetFile();

  // Opens the file for shared reading and reads its header. Fails with
  // 3024 (missing), 3044 (bad path), 3045 / 3051 (held by another
  // program), 3343 (not a Jet file, unknown version), 3049 (damaged),
  // 3031 (the database has a password other than the one given).
  static Result<std::unique_ptr<JetFile>> Open(const std::string& path,
                                               OpenOptions options = {});

  JetVersion version() const;
  // The code page of Jet3 text, from the header: never 0 (a stored 0,
  // the system's ANSI code page, is read as 1252; header.h).
  int code_page() const;
  // The sort order, as a Windows locale id (1033 General, 1041 Japanese).
  int sort_order() const;

  // The user tables (not MSys*), in catalog order; local ones only.
  Result<std::vector<std::string>> UserTableNames();
  // The linked tables, in catalog order.
  Result<std::vector<LinkedTable>> LinkedTables();
  // A table found by name as Jet finds it (letter case ignored); 3078 if
  // there is none. A link to a table of another Access file is followed
  // (link.h), a chain of them kMaxLinkSteps links at most; other links
  // fail with 3151 or 3170. A linked file is opened once, when a table of
  // it is first opened, and kept open with this file: every table opened
  // through it reads that one open file, as a local table reads this one.
  Result<std::unique_ptr<Table>> OpenTable(std::string_view name);

  // `error` as it is, or 3197 for a damaged file (3049) when this file or
  // a linked file opened through it is now of another size than at open,
  // or when a second look (second_look.h) finds bytes that it read
  // changed: another program wrote it while it was read, and the
  // structures that seemed damaged came from two states of it.
  Error ChangeOrDamage(const Error& error);

 private:
  std::unique_ptr<JetFileReader> reader_;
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
