// The engine's entry: DBEngine opens a Jet file and gives the database
// over it.

#include <memory>
#include <string>
#include <utility>

#include "engine/dao/dao.h"
#include "engine/dao/jet_database.h"
#include "engine/jet/jet_file.h"

namespace kestrova::dao {

Result<std::unique_ptr<Database>> DBEngine::OpenDatabase(
    const std::string& path) {
  KESTROVA_ASSIGN_OR_RETURN(std::unique_ptr<jet::JetFile> file,
                            jet::JetFile::Open(path, options_));
  return JetDatabase::Over(std::move(file));
}

}  // namespace kestrova::dao
