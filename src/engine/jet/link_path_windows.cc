// The link path rules on Windows (link.h).

#include "engine/jet/link.h"

namespace kestrova::jet {

Result<std::string> DefaultLinkPath(std::string_view stored,
                                    std::string_view holder) {
  return ResolveWindowsLinkPath(stored, holder);
}

}  // namespace kestrova::jet
