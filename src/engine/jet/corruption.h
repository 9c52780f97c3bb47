// The one place where the reader decides that a file is damaged.
//
// Every check that finds a structure it cannot trust (a read past the end
// of a page, a page of the wrong type, a chain that loops, a count that
// does not fit) ends in Corruption(), which makes Jet's "database damaged"
// error (3049) with a short reason in Japanese (the user reads it). A
// breakpoint on Corruption() stops at the first sign of damage, whatever the
// structure.

#ifndef KESTROVA_ENGINE_JET_CORRUPTION_H_
#define KESTROVA_ENGINE_JET_CORRUPTION_H_

#include <string_view>

#include "base/error.h"

namespace kestrova::jet {

// 3049 with `reason` (a Japanese sentence: what was wrong, and where)
// after the table's text. Where the database was opened, its name goes
// into the text (Error::Named).
Error Corruption(std::string_view reason);

}  // namespace kestrova::jet

#endif  // KESTROVA_ENGINE_JET_CORRUPTION_H_
