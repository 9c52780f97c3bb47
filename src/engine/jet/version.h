// The versions of the Jet file format this reader knows, as the header
// names them (header.h).

#ifndef KESTROVA_ENGINE_JET_VERSION_H_
#define KESTROVA_ENGINE_JET_VERSION_H_

namespace kestrova::jet {

enum class JetVersion { kJet3, kJet4, kAce12, kAce14 };

}  // namespace kestrova::jet

#endif  // KESTROVA_ENGINE_JET_VERSION_H_
