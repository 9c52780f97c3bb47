// What both platforms' collators share.

#include "text/collation.h"

#include <new>
#include <stdexcept>

namespace kestrova {

std::string Collator::SortKey(std::string_view utf8) const {
  // Kept local so that a partly appended key is dropped when either throw below unwinds.
  std::string key;
  const Status made = AppendSortKey(utf8, &key);
  if (made.ok()) return key;
  // Tested before the general throw, which would otherwise report exhausted memory as a
  // runtime_error.
  if (made.error().number() == static_cast<int>(ErrorNumber::kOutOfMemory))
    throw std::bad_alloc();
  throw std::runtime_error(made.error().ToString());
}

}  // namespace kestrova
