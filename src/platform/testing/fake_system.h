// FakeSystem: the System that in-process runs use.
//
// It answers the questions about the process (previous instance, the
// executable's path) from its fields, records every call and every message
// box, and "ends the process" by throwing ProcessEnded, which the test
// catches, so that a run stops where the real one would without ending
// the test. Changing the directory enters `work_folder` whatever folder is
// asked for; files (presence, the replacement) are then real ones there,
// handled by the POSIX System. The original directory is restored when
// the fake goes.

#ifndef KESTROVA_PLATFORM_TESTING_FAKE_SYSTEM_H_
#define KESTROVA_PLATFORM_TESTING_FAKE_SYSTEM_H_

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/system.h"

namespace kestrova::test {

struct ProcessEnded {
  int exit_status;
};

struct ShownBox {
  std::string text;
  std::string title;
  int icon_flag;
};

class FakeSystem final : public System {
 public:
  explicit FakeSystem(std::string work_folder);
  ~FakeSystem() override;

  // Answers.
  bool previous_instance = false;
  std::string executable_path = "C:\\A_NEW\\KESTROVA\\Kestrova.exe";
  // When set, the question fails with this error instead.
  std::optional<Error> previous_instance_error;
  std::optional<Error> executable_path_error;
  std::optional<Error> change_drive_error;
  std::optional<Error> change_directory_error;
  // When set, a Commit that put the new file in place fails with this
  // error afterwards, as when only the last flush of the folder fails.
  std::optional<Error> folder_flush_error;
  // The Append (counted from 0 over all replacement files) that fails
  // with disk full (61); -1 for none.
  int failing_append = -1;
  // Called while a box is up, before it is "dismissed".
  std::function<void(const ShownBox&)> on_box;

  // What happened, in order: one line per call, e.g. "ChangeDirectory
  // C:\A_NEW\KESTROVA", "Box 処理完了", "EndProcess 0".
  std::vector<std::string> calls;
  std::vector<ShownBox> boxes;
  // Every Append's bytes, one entry per call, including those of a file
  // that was never committed.
  std::vector<std::string> appends;

  void ShowMessageBox(std::string_view text, std::string_view title,
                      int icon_flag) override;
  Result<bool> PreviousInstanceRunning() override;
  Result<std::string> ExecutablePath() override;
  Status ChangeDrive(std::string_view folder) override;
  Status ChangeDirectory(std::string_view folder) override;
  bool OrdinaryFilePresent(std::string_view bare_name) override;
  Result<std::unique_ptr<ReplacementFile>> CreateReplacement(
      std::string_view bare_name) override;
  [[noreturn]] void EndProcess(int exit_status) override;

 private:
  class RecordingFile;

  std::string work_folder_;
  std::string original_folder_;
  std::unique_ptr<System> posix_;
  int appends_ = 0;
};

}  // namespace kestrova::test

#endif  // KESTROVA_PLATFORM_TESTING_FAKE_SYSTEM_H_
