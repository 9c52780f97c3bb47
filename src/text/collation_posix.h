// What the POSIX collator's folding (collation.h) shows its tests.

#ifndef KESTROVA_TEXT_COLLATION_POSIX_H_
#define KESTROVA_TEXT_COLLATION_POSIX_H_

namespace kestrova {

// True when Unicode case folding leaves UTF-16 unit `c` as it is, for the
// units of ASCII but A-Z, of CJK punctuation and kana (U+3000..U+30FF) and
// of the CJK ideographs (U+3400..U+9FFF); false for every other unit,
// which the folding is left to decide.
bool CaseFoldingKeeps(char16_t c);

}  // namespace kestrova

#endif  // KESTROVA_TEXT_COLLATION_POSIX_H_
