/*
 * Wraps a reason in kDatabaseDamaged, ready to return as a failed result.
 */
#include "engine/jet/corruption.h"

namespace kestrova::jet {

Error Corruption(std::string_view reason) {
  return MakeError(ErrorNumber::kDatabaseDamaged, {}, reason);
}

}  // namespace kestrova::jet
