/*
 * Hands a notice to the system's message box, its icon as a number.
 */
#include "run/notice.h"

namespace kestrova {

void ShowNotice(System& system, const Notice& notice) {
  system.ShowMessageBox(notice.text, notice.title,
                        static_cast<int>(notice.icon));
}

}  // namespace kestrova
