// The report of a failure that ends a run: one box under the
// program's built-in name (not the executable's, which a user may change)
// giving the error's number and description.

#ifndef KESTROVA_RUN_ERROR_REPORT_H_
#define KESTROVA_RUN_ERROR_REPORT_H_

#include "base/error.h"
#include "run/notice.h"
#include "run/program_name.h"

namespace kestrova {

// "実行時エラー '<number>':" CR LF CR LF "<description>", titled
// kProgramName, with the error icon.
Notice ErrorReport(const Error& error);

}  // namespace kestrova

#endif  // KESTROVA_RUN_ERROR_REPORT_H_
