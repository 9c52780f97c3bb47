// An open Jet database file (Access 97 / Jet3, Access 2000-2003 / Jet4,
// and unencrypted ACE files of the same layout), read only.

#ifndef KESTROVA_PLATFORM_JET_JET_FILE_H_
#define KESTROVA_PLATFORM_JET_JET_FILE_H_

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/error.h"
#include "platform/jet/table.h"

namespace kestrova::jet {

enum class JetVersion { kJet3, kJet4, kAce12, kAce14 };

class JetFile {
 public:
  virtual ~JetFile() = default;

  // Opens the file for shared reading and reads its header. Fails with
  // 3024 (missing), 3044 (bad path), 3045 / 3051 (held by another
  // program), 3343 (not a Jet file, unknown version), 3049 (damaged),
  // 3031 (the database has a password).
  static Result<std::unique_ptr<JetFile>> Open(const std::string& path);

  virtual JetVersion version() const = 0;
  // The code page of Jet3 text (from the header); 0 is the system's ANSI
  // code page, which we take as 1252.
  virtual int code_page() const = 0;
  // The sort order, as a Windows locale id (1033 General, 1041 Japanese).
  virtual int sort_order() const = 0;

  // The user tables (not MSys*), in catalog order.
  virtual Result<std::vector<std::string>> UserTableNames() = 0;
  // A table found by name as Jet finds it (letter case ignored); 3078 if
  // there is none.
  virtual Result<std::unique_ptr<Table>> OpenTable(std::string_view name) = 0;
};

}  // namespace kestrova::jet

#endif  // KESTROVA_PLATFORM_JET_JET_FILE_H_
