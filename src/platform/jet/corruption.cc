/*
 * Makes the damaged-database error, number 3049, with the given detail.
 */
#include "platform/jet/corruption.h"

namespace kestrova::jet {

Error Corruption(std::string_view detail) {
  return MakeError(ErrorNumber::kDatabaseDamaged, detail);
}

}  // namespace kestrova::jet
