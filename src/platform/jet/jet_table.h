// The Table of table.h over a table definition of an open file: its
// columns, and a cursor that walks its rows page by page, as little as
// possible at a time (one data page, and the pages of the row's overflow
// and long values).

#ifndef KESTROVA_PLATFORM_JET_JET_TABLE_H_
#define KESTROVA_PLATFORM_JET_JET_TABLE_H_

#include <cstdint>
#include <memory>
#include <string>

#include "platform/error.h"
#include "platform/jet/format.h"
#include "platform/jet/header.h"
#include "platform/jet/page_file.h"
#include "platform/jet/table.h"

namespace kestrova::jet {

// What every table of one file reads through. Single-threaded: the page
// cache is shared without a lock.
struct FileState {
  FileState(Header header, std::unique_ptr<FileSource> source)
      : header(header),
        format(FormatFor(header.version)),
        pages(std::move(source), format.page_size, header.encoding_key) {}

  Header header;
  const Format& format;
  PageFile pages;
};

// Opens the table named `name` whose definition starts at `tdef_page`.
// Its cursors keep what they read alive, so they may outlive the table.
Result<std::unique_ptr<Table>> OpenJetTable(std::shared_ptr<FileState> file,
                                            std::string name,
                                            uint32_t tdef_page);

}  // namespace kestrova::jet

#endif  // KESTROVA_PLATFORM_JET_JET_TABLE_H_
