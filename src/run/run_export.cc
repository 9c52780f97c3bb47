// The run from the first check to the closing message, as one straight
// sequence of named steps, and the end of the process after it.

#include "run/run_export.h"

#include <cstdlib>
#include <memory>
#include <string>

#include "addressbook/address_book_writer.h"
#include "addressdb/address_database.h"
#include "engine/dao/dao.h"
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
  // Refuse a second copy. Here and in finding the program's own location,
  // a platform that cannot answer ends the run in the error report, never
  // in a notice that would tell the user something untrue, and never by
  // going on as if the answer were known.
  KESTROVA_RETURN_IF_ERROR(CheckSingleInstance(system));
  // Find the program's folder and name.
  KESTROVA_ASSIGN_OR_RETURN(const ProgramLocation location,
                            ReadProgramLocation(system));
  const std::string& program_folder = location.folder;
  // Refuse any folder but the required one.
  CheckProgramFolder(system, program_folder);
  // Enter the program folder: from here on bare file names refer to it.
  KESTROVA_RETURN_IF_ERROR(system.ChangeDrive(program_folder));
  KESTROVA_RETURN_IF_ERROR(system.ChangeDirectory(program_folder));
  // Require the marker file.
  CheckMarkerFile(system);
  // Name the database after the program.
  const std::string database_file_name =
      location.name + std::string(kDatabaseSuffix);
  // Require the database file.
  CheckDatabaseFile(system, database_file_name);
  // Open the database, create the address book (refused there if it
  // cannot be replaced), write the groups, then the members, and close
  // the book; made again from a fresh open when another program changed
  // the table meanwhile. The engine and the connection of the run that
  // wrote the book stay until the run returns.
  const std::string database_path = program_folder + "\\" + database_file_name;
  dao::DBEngine engine;
  KESTROVA_ASSIGN_OR_RETURN(
      const AddressDatabase database,
      ExportFromOneState(
          [&] { return AddressDatabase::Open(engine, database_path); },
          [&] { return AddressBookWriter::Create(system); }));
  // Tell the user where the book goes.
  ShowNotice(system, ClosingNotice());
  // The connection is released as the routine returns.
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
