/*
 * Puts each startup condition to the System it is given and sends every unmet one to Refuse, so
 * the checks differ only in their test and their notice. They keep no state between calls.
 * CheckSingleInstance alone has a third outcome: a platform error goes back to the caller without
 * a notice.
 */
#include "run/startup_checks.h"

#include "run/end_run.h"
#include "run/notice.h"
#include "text/ascii.h"

namespace kestrova {
namespace {

// Relies on EndRun not returning; the attribute lets CheckSingleInstance end on this call without
// a return value.
[[noreturn]] void Refuse(System& system, const Notice& notice) {
  ShowNotice(system, notice);
  EndRun(system);
}

}  // namespace

Status CheckSingleInstance(System& system) {
  KESTROVA_ASSIGN_OR_RETURN(const bool running,
                            system.PreviousInstanceRunning());
  if (!running) return Status::Ok();
  Refuse(system, Notice{"すでに起動されています。", "二重起動",
                        NoticeIcon::Information});
}

// The comparison is exact: "c:\a_new\kestrova" passes, while the same path with a trailing
// backslash is refused.
void CheckProgramFolder(System& system, const std::string& program_folder) {
  // Only ASCII letters change case: the required folder is all ASCII, so
  // this accepts every spelling of it in another case and nothing else.
  if (AsciiUpper(program_folder) == kRequiredProgramFolder) return;
  Refuse(system, Notice{"このプログラムのフォルダは " +
                            std::string(kRequiredProgramFolder) +
                            " でなければなりません。",
                        "プログラムフォルダエラー", NoticeIcon::Error});
}

void CheckMarkerFile(System& system) {
  if (system.OrdinaryFilePresent(kMarkerFileName)) return;
  Refuse(system,
         Notice{std::string(kMarkerFileName) + " ファイルが見つかりません。",
                "id.txt ファイルエラー", NoticeIcon::Error});
}

void CheckDatabaseFile(System& system, const std::string& database_file_name) {
  if (system.OrdinaryFilePresent(database_file_name)) return;
  Refuse(system, Notice{database_file_name + " ファイルが見つかりません。",
                        "ファイルエラー", NoticeIcon::Error});
}

}  // namespace kestrova
