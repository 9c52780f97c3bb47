// Reads the version record, the icons and the imports back from the
// cross-built Kestrova.exe (icoutils' wrestool and icotool, mingw's
// objdump) and checks each against what the program must carry.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/wait.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/text/codepage.h"

namespace kestrova {
namespace {

const std::string kExe = KESTROVA_WINDOWS_EXE;

// The standard output of `command`; a failing command fails the test.
std::string Output(const std::string& command) {
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) {
    ADD_FAILURE() << "cannot run " << command;
    return "";
  }
  std::string out;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  const int status = ::pclose(pipe);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << command;
  return out;
}

uint16_t U16(const std::string& b, size_t at) {
  return static_cast<uint16_t>(static_cast<uint8_t>(b.at(at)) |
                               static_cast<uint8_t>(b.at(at + 1)) << 8);
}
uint32_t U32(const std::string& b, size_t at) {
  return U16(b, at) | static_cast<uint32_t>(U16(b, at + 2)) << 16;
}

// One node of a version resource: wLength, wValueLength, wType, the key
// (UTF-16, NUL-ended), padding to 4, the value (wValueLength characters
// when wType is 1, else bytes), padding to 4, the children.
struct VersionNode {
  std::string key;
  std::string value;  // raw bytes
  bool is_text = false;
  std::vector<VersionNode> children;

  std::string Text() const {  // a text value without its NUL
    std::u16string wide;
    for (size_t i = 0; i + 1 < value.size(); i += 2) {
      if (char16_t c = U16(value, i)) wide += c;
    }
    return Utf16ToUtf8(wide);
  }
  const VersionNode* Child(const std::string& k) const {
    for (const VersionNode& c : children) {
      if (c.key == k) return &c;
    }
    return nullptr;
  }
};

size_t Align4(size_t at) { return (at + 3) & ~size_t{3}; }

VersionNode ParseVersionNode(const std::string& b, size_t at) {
  const size_t end = at + U16(b, at);
  const size_t value_length = U16(b, at + 2);
  VersionNode node;
  node.is_text = U16(b, at + 4) == 1;
  size_t p = at + 6;
  std::u16string key;
  while (char16_t c = U16(b, p)) key += c, p += 2;
  node.key = Utf16ToUtf8(key);
  p = Align4(p + 2);
  const size_t value_bytes = node.is_text ? value_length * 2 : value_length;
  node.value = b.substr(p, value_bytes);
  p = Align4(p + value_bytes);
  while (p < end) {
    node.children.push_back(ParseVersionNode(b, p));
    p = Align4(p + U16(b, p));
  }
  return node;
}

TEST(ResourcesTest, VersionRecord) {
  const std::string raw = Output("wrestool -x --raw --type=16 '" + kExe + "'");
  ASSERT_GE(raw.size(), 92u);
  const VersionNode root = ParseVersionNode(raw, 0);
  ASSERT_EQ(root.key, "VS_VERSION_INFO");

  // VS_FIXEDFILEINFO: signature, then the file and product versions as
  // two DWORDs each (1.0 / 0.1 for 1,0,0,1).
  ASSERT_EQ(root.value.size(), 52u);
  EXPECT_EQ(U32(root.value, 0), 0xFEEF04BDu);
  for (size_t at : {8u, 16u}) {
    EXPECT_EQ(U32(root.value, at), 0x00010000u);
    EXPECT_EQ(U32(root.value, at + 4), 0x00000001u);
  }

  const VersionNode* strings = root.Child("StringFileInfo");
  ASSERT_NE(strings, nullptr);
  ASSERT_EQ(strings->children.size(), 1u);
  EXPECT_EQ(strings->children[0].key, "041104B0");
  std::map<std::string, std::string> values;
  for (const VersionNode& s : strings->children[0].children) {
    EXPECT_TRUE(s.is_text) << s.key;
    values[s.key] = s.Text();
  }
  EXPECT_EQ(values, (std::map<std::string, std::string>{
                        {"ProductName", "Kestrova"},
                        {"InternalName", "Kestrova"},
                        {"OriginalFilename", "Kestrova.exe"},
                        {"FileVersion", "1.00.0001"},
                        {"ProductVersion", "1.00.0001"},
                    }));

  const VersionNode* vars = root.Child("VarFileInfo");
  ASSERT_NE(vars, nullptr);
  const VersionNode* translation = vars->Child("Translation");
  ASSERT_NE(translation, nullptr);
  ASSERT_EQ(translation->value.size(), 4u);
  EXPECT_EQ(U16(translation->value, 0), 0x0411);
  EXPECT_EQ(U16(translation->value, 2), 1200);
}

TEST(ResourcesTest, OneIconGroupOfThreeImagesInOrder) {
  const std::string groups = Output("wrestool -l --type=14 '" + kExe + "'");
  EXPECT_EQ(std::count(groups.begin(), groups.end(), '\n'), 1) << groups;

  const std::string listing =
      Output("wrestool -x --type=14 '" + kExe + "' | icotool -l -");
  const std::regex image(
      "--icon --index=(\\d+) --width=(\\d+) --height=(\\d+) --bit-depth=(\\d+)"
      " --palette-size=(\\d+)");
  std::vector<std::string> images;
  for (std::sregex_iterator it(listing.begin(), listing.end(), image), end;
       it != end; ++it) {
    const std::smatch& m = *it;
    images.push_back(m[2].str() + "x" + m[3].str() + " " + m[4].str() + "bpp " +
                     m[5].str() + " colours");
  }
  EXPECT_THAT(images, ::testing::ElementsAre("32x32 1bpp 2 colours",
                                             "32x32 4bpp 16 colours",
                                             "16x16 4bpp 16 colours"))
      << listing;
}

TEST(ResourcesTest, WindowsProgramNeedingOnlyWindowsOwnLibraries) {
  const std::string headers =
      Output("x86_64-w64-mingw32-objdump -p '" + kExe + "'");
  EXPECT_THAT(headers, ::testing::ContainsRegex("Subsystem\\s+00000002"));
  const std::set<std::string> windows_own = {
      "kernel32.dll", "user32.dll",  "msvcrt.dll", "advapi32.dll",
      "ntdll.dll",    "shell32.dll", "ole32.dll",  "oleaut32.dll"};
  const std::regex import("DLL Name: (\\S+)");
  int imports = 0;
  for (std::sregex_iterator it(headers.begin(), headers.end(), import), end;
       it != end; ++it, ++imports) {
    std::string name = (*it)[1].str();
    for (char& c : name) c = static_cast<char>(std::tolower(c));
    EXPECT_TRUE(windows_own.contains(name)) << name;
  }
  EXPECT_GT(imports, 0);
}

}  // namespace
}  // namespace kestrova
