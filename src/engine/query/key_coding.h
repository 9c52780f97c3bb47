// The order-preserving bytes of a value that is not text: compared with
// memcmp, they order as Jet orders values of the column's type. Numbers,
// currency and yes/no by value (yes is -1, so it sorts before no); dates
// by the moment they stand for; binary and GUID values by their bytes.
// Text and Null add nothing: texts are ordered by the collator's sort key.

#ifndef KESTROVA_ENGINE_QUERY_KEY_CODING_H_
#define KESTROVA_ENGINE_QUERY_KEY_CODING_H_

#include <string>

#include "engine/jet/value.h"

namespace kestrova::query {

void AppendKeyBytes(const jet::Value& value, std::string* out);

}  // namespace kestrova::query

#endif  // KESTROVA_ENGINE_QUERY_KEY_CODING_H_
