// The failure to read a database file, told of the file that failed: the
// file itself, or the file that a linked table led to.

#ifndef KESTROVA_ENGINE_JET_READ_FAILURE_H_
#define KESTROVA_ENGINE_JET_READ_FAILURE_H_

#include <string>

#include "base/error.h"

namespace kestrova::jet {

// Who a failure to read a database file names: the file's path, or, for
// a file reached through a linked table, the link's name, the path stored
// in the link and the path it led to (the same when it led nowhere else).
struct ReadFailureNames {
  std::string database;
  std::string link;
  std::string link_path;
  bool empty() const { return database.empty(); }
};

// A read failure of a database file (`cause`: 3043, 57) told of the file
// that failed, keeping its number and its reason. Any other failure, or
// empty `names`, is given back as it is.
Error MakeReadError(const Error& cause, const ReadFailureNames& names);

}  // namespace kestrova::jet

#endif  // KESTROVA_ENGINE_JET_READ_FAILURE_H_
