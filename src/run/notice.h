// Notice: a modal message box with a text, a title, an icon and one OK
// button, whose answer is not used. Every message of a run is one.

#ifndef KESTROVA_RUN_NOTICE_H_
#define KESTROVA_RUN_NOTICE_H_

#include <string>

#include "platform/system.h"

namespace kestrova {

// The Windows message-box icon flags MB_ICONINFORMATION and MB_ICONERROR.
enum class NoticeIcon : int {
  Information = 64,
  Error = 16,
};

struct Notice {
  std::string text;
  std::string title;
  NoticeIcon icon;
};

// Shows `notice` and returns when the user presses OK.
void ShowNotice(System& system, const Notice& notice);

}  // namespace kestrova

#endif  // KESTROVA_RUN_NOTICE_H_
