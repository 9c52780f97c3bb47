// FieldValue: what one field of the address list holds as the run reads
// it, a text or Null; FieldValueView: the same value seen in place, valid
// until the pass moves to the next row. The address book writer takes
// these. They are the engine's own Field.Value (dao::Variant), named here
// for the layers above the database, which see nothing else of the engine.

#ifndef KESTROVA_ADDRESSDB_FIELD_VALUE_H_
#define KESTROVA_ADDRESSDB_FIELD_VALUE_H_

#include "engine/dao/variant.h"

namespace kestrova {

using FieldValue = dao::Variant;
using FieldValueView = dao::VariantView;

}  // namespace kestrova

#endif  // KESTROVA_ADDRESSDB_FIELD_VALUE_H_
