/*
 * The System methods push their line to calls before anything else, so a call that then fails is
 * recorded too. An error field that is set is returned next; otherwise the answer comes from a
 * field or from posix_. CreateReplacement wraps the real file in a RecordingFile, which reports to
 * the fake through a reference, so the fake must outlive the files it hands out.
 */
#include "platform/testing/fake_system.h"

#include <filesystem>
#include <stdexcept>

namespace kestrova::test {

class FakeSystem::RecordingFile final : public ReplacementFile {
 public:
  RecordingFile(FakeSystem& fake, std::string name,
                std::unique_ptr<ReplacementFile> file)
      : fake_(fake), name_(std::move(name)), file_(std::move(file)) {}

  Status Append(std::string_view bytes) override {
    fake_.appends.emplace_back(bytes);
    // The count goes up on the failing call as well, so with failing_append = 1 the second Append
    // fails and a third would go through. The count starts at 0 and so does not meet -1.
    if (fake_.appends_++ == fake_.failing_append) {
      return MakeError(ErrorNumber::kDiskFull, name_);
    }
    return file_->Append(bytes);
  }

  Status Commit() override {
    fake_.calls.push_back("Commit");
    // A failure of the real Commit is returned first; folder_flush_error counts only once the new
    // file is in place.
    KESTROVA_RETURN_IF_ERROR(file_->Commit());
    if (fake_.folder_flush_error) return *fake_.folder_flush_error;
    return Status::Ok();
  }

 private:
  FakeSystem& fake_;
  std::string name_;
  std::unique_ptr<ReplacementFile> file_;
};

// The current folder is noted here, so the fake must be built before the run changes directory.
FakeSystem::FakeSystem(std::string work_folder)
    : work_folder_(std::move(work_folder)),
      original_folder_(std::filesystem::current_path().string()),
      posix_(NewPlatformSystem("KestrovaFake")) {}

FakeSystem::~FakeSystem() {
  std::error_code failed;
  std::filesystem::current_path(original_folder_, failed);
  if (failed) {
    std::terminate();  // the tests after this one would run elsewhere
  }
}

void FakeSystem::ShowMessageBox(std::string_view text, std::string_view title,
                                int icon_flag) {
  calls.push_back("Box " + std::string(title));
  boxes.push_back(ShownBox{std::string(text), std::string(title), icon_flag});
  // The callback gets a reference into boxes, which is valid only until another box is added.
  if (on_box) on_box(boxes.back());
}

Result<bool> FakeSystem::PreviousInstanceRunning() {
  calls.push_back("PreviousInstanceRunning");
  if (previous_instance_error) return *previous_instance_error;
  return previous_instance;
}

Result<std::string> FakeSystem::ExecutablePath() {
  calls.push_back("ExecutablePath");
  if (executable_path_error) return *executable_path_error;
  return executable_path;
}

Status FakeSystem::ChangeDrive(std::string_view folder) {
  calls.push_back("ChangeDrive " + std::string(folder));
  if (change_drive_error) return *change_drive_error;
  return Status::Ok();
}

Status FakeSystem::ChangeDirectory(std::string_view folder) {
  calls.push_back("ChangeDirectory " + std::string(folder));
  if (change_directory_error) return *change_directory_error;
  return posix_->ChangeDirectory(work_folder_);
}

bool FakeSystem::OrdinaryFilePresent(std::string_view bare_name) {
  calls.push_back("OrdinaryFilePresent " + std::string(bare_name));
  return posix_->OrdinaryFilePresent(bare_name);
}

Result<std::unique_ptr<ReplacementFile>> FakeSystem::CreateReplacement(
    std::string_view bare_name) {
  calls.push_back("CreateReplacement " + std::string(bare_name));
  KESTROVA_ASSIGN_OR_RETURN(std::unique_ptr<ReplacementFile> file,
                            posix_->CreateReplacement(bare_name));
  return std::unique_ptr<ReplacementFile>(std::make_unique<RecordingFile>(
      *this, std::string(bare_name), std::move(file)));
}

void FakeSystem::EndProcess(int exit_status) {
  calls.push_back("EndProcess " + std::to_string(exit_status));
  // The exception unwinds the callers, so their destructors run; a noexcept function on the way
  // would end the test program.
  throw ProcessEnded{exit_status};
}

}  // namespace kestrova::test
