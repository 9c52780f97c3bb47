// System: the few services of the operating system that a run uses.
//
// A run talks to the user only through modal message boxes, asks whether
// another copy of the program is running, finds the executable it was
// started from, moves into the program folder, looks for ordinary files
// there and writes one output file, which it puts in place of the earlier
// one only when it is complete (ReplacementFile). Each platform has one
// implementation (system_windows.cc, system_posix.cc); tests pass a fake.
//
// Texts and file names are UTF-8. Failures are Errors with the file-error
// numbers of base/error.h (53, 57, 61, 70, 75), or 3000 where the platform
// cannot answer a question the run must have answered.

#ifndef KESTROVA_PLATFORM_SYSTEM_H_
#define KESTROVA_PLATFORM_SYSTEM_H_

#include <memory>
#include <string>
#include <string_view>

#include "base/error.h"

namespace kestrova {

// A file written front to back under a temporary name beside its target.
// Commit() puts it in place of the target in one step; a ReplacementFile
// destroyed without a successful Commit() removes its temporary file and
// leaves the target as it was.
class ReplacementFile {
 public:
  virtual ~ReplacementFile() = default;

  // Adds `bytes` at the end of the file. Nobody sees the file before
  // Commit() puts it in place, so an implementation may hold bytes back
  // and write them later; a failed write fails the Append() or Commit()
  // that makes it.
  virtual Status Append(std::string_view bytes) = 0;

  // Flushes the file to disk, closes it and replaces the target with it;
  // where the platform asks for it (POSIX), the folder is flushed too, so
  // that the new name is on disk. After a failure the temporary file is
  // gone and the target unchanged, except when only that last flush of
  // the folder fails: the new file then stands in place, and the failure
  // says that it may not survive a crash.
  virtual Status Commit() = 0;
};

class System {
 public:
  virtual ~System() = default;

  // A modal message box with `text`, the caption `title`, the icon flag
  // `icon_flag` (64 information, 16 error) and one OK button. Returns when
  // the user presses OK.
  virtual void ShowMessageBox(std::string_view text, std::string_view title,
                              int icon_flag) = 0;

  // True when another process of this program is running. The first call
  // claims the program's name for this process until it ends. Fails
  // (3000, with the platform's own error code in the reason) when the
  // platform cannot tell: a run must then not go on as if it were alone.
  virtual Result<bool> PreviousInstanceRunning() = 0;

  // The full path of the running executable, as the platform reports it.
  // Fails (3000) when the platform cannot report it.
  virtual Result<std::string> ExecutablePath() = 0;

  // Makes the drive of `folder` (the letter before its colon) the current
  // drive; where the platform has no drives, there is nothing to do.
  virtual Status ChangeDrive(std::string_view folder) = 0;

  // Makes `folder` the current directory.
  virtual Status ChangeDirectory(std::string_view folder) = 0;

  // True when an ordinary file named `bare_name` is in the current
  // directory. The name is matched without regard to letter case; a
  // directory, a hidden file and a system file count as absent, a
  // read-only file as present.
  virtual bool OrdinaryFilePresent(std::string_view bare_name) = 0;

  // Starts a replacement of the file `bare_name` in the current directory
  // (or of the file a path names), written under the temporary name of
  // temporary_name.h. Fails at once, touching nothing, when the
  // replacement could not be put in place: an existing file of that name
  // is read-only (75) or held open by another program (70), or the folder
  // cannot be written (75, FolderNotWritable, naming the folder). A file
  // left at the temporary name by an earlier run is removed first,
  // whatever its attributes, so that the new file inherits none of them;
  // what stands there in the way (a directory, 75; a file held open, 70)
  // fails the call with an error that names the temporary file. No other
  // failure names it: the user has never seen that file.
  virtual Result<std::unique_ptr<ReplacementFile>> CreateReplacement(
      std::string_view bare_name) = 0;

  // Ends the process with `exit_status`; nothing after it runs.
  [[noreturn]] virtual void EndProcess(int exit_status) = 0;
};

// The implementation for the platform the program is built for.
// `program_name` is the name by which instances of the program know each
// other (not the executable's file name, which a user may change).
std::unique_ptr<System> NewPlatformSystem(std::string_view program_name);

}  // namespace kestrova

#endif  // KESTROVA_PLATFORM_SYSTEM_H_
