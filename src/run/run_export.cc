// The start-up module (initial processing): the run from the first check
// to the closing message, as one straight sequence of fourteen steps.

#include "run/run_export.h"

#include <cstdlib>
#include <memory>
#include <string>

#include "addressbook/address_book_writer.h"
#include "addressdb/address_database.h"
#include "platform/dao/dao.h"
#include "run/end_run.h"
#include "run/error_report.h"
#include "run/notice.h"
#include "run/program_location.h"
#include "run/startup_checks.h"
#include "run/write_address_book.h"

namespace kestrova {
namespace {

constexpr std::string_view kDatabaseSuffix = ".MDB";

Notice ClosingNotice() {
  return Notice{
      "EdMax用のアドレス帳(常用アドレス.adr)を作成しました。\r\n"
      "C:\\Program Files\\EdMax\\Address フォルダにコピーしてください。",
      "処理完了", NoticeIcon::Information};
}

}  // namespace

Status RunExport(System& system) {
  // 1. Here and in 2., a platform that cannot answer ends the run in the
  // error report, never in a notice that would tell the user something
  // untrue, and never by going on as if the answer were known.
  KESTROVA_RETURN_IF_ERROR(CheckSingleInstance(system));
  // 2.
  KESTROVA_ASSIGN_OR_RETURN(const ProgramLocation location,
                            ReadProgramLocation(system));
  const std::string& program_folder = location.folder;
  // 3.
  CheckProgramFolder(system, program_folder);
  // 4. From here on bare file names refer to the program folder.
  KESTROVA_RETURN_IF_ERROR(system.ChangeDrive(program_folder));
  KESTROVA_RETURN_IF_ERROR(system.ChangeDirectory(program_folder));
  // 5.
  CheckMarkerFile(system);
  // 6.
  const std::string database_file_name =
      location.name + std::string(kDatabaseSuffix);
  // 7.
  CheckDatabaseFile(system, database_file_name);
  // 8. The engine and the connection stay until the run returns.
  const std::string database_path = program_folder + "\\" + database_file_name;
  dao::DBEngine engine;
  KESTROVA_ASSIGN_OR_RETURN(AddressDatabase database,
                            AddressDatabase::Open(engine, database_path));
  // 9.
  KESTROVA_ASSIGN_OR_RETURN(AddressBookWriter book,
                            AddressBookWriter::Create(system));
  // 10. to 12. The group pass, the member pass, and the book closed.
  KESTROVA_RETURN_IF_ERROR(WriteAddressBook(database, book));
  // 13.
  ShowNotice(system, ClosingNotice());
  // 14. The connection is released as the routine returns.
  return Status::Ok();
}

void RunProgram(System& system) {
  const Status status = RunExport(system);
  if (!status.ok()) {
    ShowNotice(system, ErrorReport(status.error()));
    system.EndProcess(kExitFailed);
  }
  system.EndProcess(kExitDone);
  std::abort();  // not reached: EndProcess does not return
}

}  // namespace kestrova
