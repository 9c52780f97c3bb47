/*
 * Checks the split on literal paths, then through a fake system that reports a path of the test's
 * choosing.
 */
#include "run/program_location.h"

#include <gtest/gtest.h>

#include "platform/testing/fake_system.h"

namespace kestrova {
namespace {

TEST(ProgramLocationTest, FolderWithoutSeparatorAndNameWithoutExtension) {
  // Case is kept as given, and only the last extension goes: my.tool.exe gives my.tool. A dotted
  // folder before a file without an extension shows that the folder's dot does not cut the name.
  const struct {
    const char* path;
    ProgramLocation location;
  } cases[] = {
      {"C:\\A_NEW\\KESTROVA\\Kestrova.exe",
       {"C:\\A_NEW\\KESTROVA", "Kestrova"}},
      {"c:\\a_new\\kestrova\\KESTROVA.EXE",
       {"c:\\a_new\\kestrova", "KESTROVA"}},
      {"C:\\A_NEW\\KESTROVA\\Other.exe", {"C:\\A_NEW\\KESTROVA", "Other"}},
      {"C:\\A_NEW\\KESTROVA\\my.tool.exe", {"C:\\A_NEW\\KESTROVA", "my.tool"}},
      {"C:\\A_NEW.D\\KESTROVA\\Kestrova",
       {"C:\\A_NEW.D\\KESTROVA", "Kestrova"}},
      {"\\\\server\\share\\Kestrova.exe", {"\\\\server\\share", "Kestrova"}},
      {"C:\\PROGRA~1\\K\\Kestrova.exe", {"C:\\PROGRA~1\\K", "Kestrova"}},
      {"/opt/kestrova/kestrova_test", {"/opt/kestrova", "kestrova_test"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SplitExecutablePath(c.path), c.location) << c.path;
  }
}

TEST(ProgramLocationTest, ReadsTheRunningExecutable) {
  test::FakeSystem fake(".");
  // Set by hand, so the result does not depend on where the test itself runs.
  fake.executable_path = "D:\\Tools\\Kestrova.exe";
  EXPECT_EQ(*ReadProgramLocation(fake),
            (ProgramLocation{"D:\\Tools", "Kestrova"}));
}

}  // namespace
}  // namespace kestrova
