// The state of one open file that its catalog and all its tables share:
// its header, the format record of its version, and its pages.

#ifndef KESTROVA_ENGINE_JET_FILE_STATE_H_
#define KESTROVA_ENGINE_JET_FILE_STATE_H_

#include <cstdint>
#include <map>
#include <memory>

#include "engine/jet/format.h"
#include "engine/jet/header.h"
#include "engine/jet/page_file.h"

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
  // By the page of a table's definition, the stamp of its first whole
  // scan (Table::CheckScanStamp): every later scan through this open file
  // must find the same rows.
  std::map<uint32_t, uint64_t> scan_stamps;
};

}  // namespace kestrova::jet

#endif  // KESTROVA_ENGINE_JET_FILE_STATE_H_
