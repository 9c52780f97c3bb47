/*
 * Builds the Notice from the error's number and description; showing it is left to the caller.
 */
#include "run/error_report.h"

#include <string>

namespace kestrova {

Notice ErrorReport(const Error& error) {
  return Notice{"実行時エラー '" + std::to_string(error.number()) +
                    "':\r\n\r\n" + error.description(),
                std::string(kProgramName), NoticeIcon::Error};
}

}  // namespace kestrova
