// The Table of table.h over a table definition of an open file: its
// columns, and a cursor that walks its rows page by page, as little as
// possible at a time (one data page, and the pages of the row's overflow
// and long values).

#ifndef KESTROVA_ENGINE_JET_JET_TABLE_H_
#define KESTROVA_ENGINE_JET_JET_TABLE_H_

#include <cstdint>
#include <memory>
#include <string>

#include "base/error.h"
#include "engine/jet/file_state.h"
#include "engine/jet/table.h"

namespace kestrova::jet {

// Opens the table named `name` whose definition starts at `tdef_page`.
// Its cursors keep what they read alive, so they may outlive the table.
Result<std::unique_ptr<Table>> OpenJetTable(std::shared_ptr<FileState> file,
                                            std::string name,
                                            uint32_t tdef_page);

}  // namespace kestrova::jet

#endif  // KESTROVA_ENGINE_JET_JET_TABLE_H_
