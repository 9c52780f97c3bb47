// The failures of following a linked table (link.h), each a sentence of
// its own that names the link and where it leads.

#ifndef KESTROVA_ENGINE_JET_LINK_FAILURE_H_
#define KESTROVA_ENGINE_JET_LINK_FAILURE_H_

#include <initializer_list>
#include <string_view>

#include "base/error.h"

namespace kestrova::jet {

// The names fill the sentence's '|' slots in the order given here; "path"
// is the path stored in the link as it is shown, in quotes and with where
// it led (or the words for a path that may not be shown).
enum class LinkFailure {
  kFileNotFound,         // 3024: path, link
  kInvalidPath,          // 3044: path, link; the cause's reason follows
  kUnrecognizedFormat,   // 3343: link, path
  kWrongPassword,        // 3031: link, path; the link gives another password
  kMissingPassword,      // 3031: link, path; the link gives none
  kCannotOpen,           // the cause's number: link, path; then the cause's
                         // text that names nothing, and its reason
  kForeignTableMissing,  // 3078: the other file's table, link, path
  kChainTooLong,         // 3078: link, the most links followed in a row
  kOdbcSource,           // 3151: the data source, link
  kOdbcUnnamed,          // 3151: link (no data source that may be shown)
  kDriver,               // 3170: the driver, link
  kNoDriver,             // 3170: link (no driver word that may be shown)
};

// An Error of `failure` with `names` in its slots. `cause`, the failure of
// opening the other file, is needed by kInvalidPath and kCannotOpen.
Error MakeLinkError(LinkFailure failure,
                    std::initializer_list<std::string_view> names,
                    const Error* cause = nullptr);

}  // namespace kestrova::jet

#endif  // KESTROVA_ENGINE_JET_LINK_FAILURE_H_
