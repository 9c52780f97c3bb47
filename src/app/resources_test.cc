// Reads the version record, the icons, the manifest, the PE header and the
// imports back from each cross-built Kestrova.exe (x86_64 and i686;
// icoutils' wrestool and icotool, mingw's objdump) and checks each against
// what the program must carry.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "testing/test_files.h"
#include "text/utf8.h"

namespace kestrova {
namespace {

// The executables, separated by '|'.
std::vector<std::string> Executables() {
  std::vector<std::string> exes;
  std::string all = KESTROVA_WINDOWS_EXES;
  for (size_t at = 0; at <= all.size();) {
    size_t end = std::min(all.find('|', at), all.size());
    if (end > at) exes.push_back(all.substr(at, end - at));
    at = end + 1;
  }
  return exes;
}

// The standard output of `command`; a failing command fails the test.
std::string Output(const std::string& command) {
  int status;
  std::string out = test_support::CommandOutput(command, &status);
  EXPECT_EQ(status, 0) << command;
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

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  EXPECT_TRUE(in.good()) << path;
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The processor an executable's PE header names, as windows_imports.txt
// spells it.
std::string Processor(const std::string& image) {
  const size_t pe = U32(image, 0x3C);
  switch (U16(image, pe + 4)) {
    case 0x8664:
      return "x86_64";
    case 0x014C:
      return "i686";
  }
  return "unknown";
}

TEST(ResourcesTest, BothProcessorsAreChecked) {
  std::set<std::string> processors;
  for (const std::string& exe : Executables())
    processors.insert(Processor(ReadFile(exe)));
  EXPECT_EQ(processors, (std::set<std::string>{"i686", "x86_64"}));
}

void CheckVersionRecord(const std::string& kExe) {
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

TEST(ResourcesTest, VersionRecord) {
  for (const std::string& exe : Executables()) {
    SCOPED_TRACE(exe);
    CheckVersionRecord(exe);
  }
}

void CheckIconGroup(const std::string& kExe) {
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

TEST(ResourcesTest, OneIconGroupOfThreeImagesInOrder) {
  for (const std::string& exe : Executables()) {
    SCOPED_TRACE(exe);
    CheckIconGroup(exe);
  }
}

// The manifest: one, language neutral, under the id the loader reads at
// process creation; well-formed XML; and what it must ask of Windows.
void CheckManifest(const std::string& exe) {
  const std::string listing = Output("wrestool -l --type=24 '" + exe + "'");
  EXPECT_THAT(listing,
              ::testing::StartsWith("--type=24 --name=1 --language=0 "));
  EXPECT_EQ(std::count(listing.begin(), listing.end(), '\n'), 1) << listing;
  const std::string extract =
      "wrestool -x --raw --type=24 --name=1 '" + exe + "'";
  Output(extract +
         " | python3 -c 'import sys, xml.dom.minidom as m; "
         "m.parse(sys.stdin.buffer)'");
  const std::string xml = Output(extract);
  auto has = [&xml](const std::string& pattern) {
    return std::regex_search(xml, std::regex(pattern));
  };
  EXPECT_TRUE(
      has("<requestedExecutionLevel\\s+level=\"asInvoker\"\\s+"
          "uiAccess=\"false\"\\s*/>"));
  std::set<std::string> supported;
  const std::regex os("<supportedOS\\s+Id=\"(\\{[-0-9a-f]+\\})\"\\s*/>");
  for (std::sregex_iterator it(xml.begin(), xml.end(), os), end; it != end;
       ++it)
    supported.insert((*it)[1].str());
  EXPECT_EQ(supported, (std::set<std::string>{
                           "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}",  // 7
                           "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}",  // 8
                           "{1f676c76-80e1-4239-95bb-83d0f6d0da78}",  // 8.1
                           "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}",  // 10, 11
                       }));
  EXPECT_TRUE(
      has("<dpiAware xmlns=\"http://schemas.microsoft.com/SMI/2005/"
          "WindowsSettings\">true/pm</dpiAware>"));
  EXPECT_TRUE(
      has("<dpiAwareness xmlns=\"http://schemas.microsoft.com/SMI/2016/"
          "WindowsSettings\">PerMonitorV2, PerMonitor</dpiAwareness>"));
  EXPECT_TRUE(
      has("<dependentAssembly>\\s*<assemblyIdentity\\s+type=\"win32\""
          "\\s+name=\"Microsoft.Windows.Common-Controls\"\\s+"
          "version=\"6.0.0.0\"\\s+processorArchitecture=\"\\*\"\\s+"
          "publicKeyToken=\"6595b64144ccf1df\"\\s+language=\"\\*\"\\s*/>"));
  // A manifest that would change the ANSI code page (UTF-8) would break
  // the code page 932 of the book's conversion.
  EXPECT_FALSE(has("activeCodePage"));
}

TEST(ResourcesTest, ManifestForWindows7To11) {
  for (const std::string& exe : Executables()) {
    SCOPED_TRACE(exe);
    CheckManifest(exe);
  }
}

// The PE header: a GUI program for Windows 6.1 (7) and later, with no link
// time stamp (so that the same sources give the same bytes).
TEST(ResourcesTest, WindowsSevenProgramWithoutTimeStamp) {
  for (const std::string& exe : Executables()) {
    SCOPED_TRACE(exe);
    const std::string image = ReadFile(exe);
    ASSERT_GT(image.size(), 0x200u);
    ASSERT_EQ(image.substr(0, 2), "MZ");
    const size_t pe = U32(image, 0x3C);
    ASSERT_EQ(image.substr(pe, 4), std::string("PE\0\0", 4));
    EXPECT_EQ(U32(image, pe + 8), 0u) << "time stamp";
    const size_t optional = pe + 24;
    EXPECT_EQ(U16(image, optional + 40), 6) << "major OS version";
    EXPECT_EQ(U16(image, optional + 42), 1) << "minor OS version";
    EXPECT_EQ(U16(image, optional + 48), 6) << "major subsystem version";
    EXPECT_EQ(U16(image, optional + 50), 1) << "minor subsystem version";
    EXPECT_EQ(U16(image, optional + 68), 2) << "subsystem (Windows GUI)";
  }
}

// Both builds may use addresses above 2 GB: the file header's
// characteristics have IMAGE_FILE_LARGE_ADDRESS_AWARE (0x20), which the
// i686 build must ask its linker for, so that the largest files fit in the
// 4 GB a 32-bit program gets under 64-bit Windows.
TEST(ResourcesTest, LargeAddressAware) {
  constexpr uint16_t kLargeAddressAware = 0x20;
  for (const std::string& exe : Executables()) {
    SCOPED_TRACE(exe);
    const std::string image = ReadFile(exe);
    ASSERT_GT(image.size(), 0x200u);
    const size_t pe = U32(image, 0x3C);
    ASSERT_EQ(image.substr(pe, 4), std::string("PE\0\0", 4));
    const uint16_t characteristics = U16(image, pe + 22);
    EXPECT_NE(characteristics & kLargeAddressAware, 0)
        << "characteristics 0x" << std::hex << characteristics;
  }
}

// windows_imports.txt: DLL, function, since, processor, reason.
struct ListedImport {
  std::string since;
  std::string processor;
  std::string reason;
};

std::map<std::pair<std::string, std::string>, std::vector<ListedImport>>
ReadImportList() {
  std::istringstream list(ReadFile(std::string(KESTROVA_SOURCE_DIR) +
                                   "/src/app/windows_imports.txt"));
  std::map<std::pair<std::string, std::string>, std::vector<ListedImport>> out;
  std::string line;
  while (std::getline(list, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    std::string dll, function;
    ListedImport entry;
    fields >> dll >> function >> entry.since >> entry.processor;
    std::getline(fields >> std::ws, entry.reason);
    EXPECT_FALSE(entry.reason.empty()) << line;
    out[{dll, function}].push_back(entry);
  }
  return out;
}

// The import table: each DLL and each function imported from it.
std::set<std::pair<std::string, std::string>> Imports(const std::string& exe) {
  std::istringstream headers(
      Output("x86_64-w64-mingw32-objdump -p '" + exe + "'"));
  std::set<std::pair<std::string, std::string>> imports;
  const std::regex dll_line("\\s*DLL Name: (\\S+)");
  const std::regex function_line("\\t[0-9a-f]+\\t\\s*[0-9]+\\s+(\\S+)");
  std::string line, dll;
  bool in_imports = false;
  std::smatch m;
  while (std::getline(headers, line)) {
    if (line.starts_with("The Import Tables"))
      in_imports = true;
    else if (line.starts_with("The "))
      in_imports = false;
    if (!in_imports) continue;
    if (std::regex_match(line, m, dll_line)) {
      dll = m[1].str();
    } else if (!dll.empty() && std::regex_match(line, m, function_line)) {
      imports.insert({dll, m[1].str()});
    }
  }
  return imports;
}

// Every import of each executable is listed for its processor with a
// reason and a Windows no later than 7; every entry is imported by the
// executables it names.
TEST(ResourcesTest, ImportsMatchTheListAndExistOnWindows7) {
  const auto list = ReadImportList();
  const std::set<std::string> windows_7_or_earlier = {"NT4", "2000", "XP",
                                                      "Vista", "7"};
  std::set<std::pair<std::string, std::string>> used;  // processor, function
  for (const std::string& exe : Executables()) {
    SCOPED_TRACE(exe);
    const std::string processor = Processor(ReadFile(exe));
    const auto imports = Imports(exe);
    EXPECT_GT(imports.size(), 20u);
    for (const auto& import : imports) {
      const auto found = list.find(import);
      bool listed = false;
      if (found != list.end()) {
        for (const ListedImport& entry : found->second) {
          if (entry.processor != processor && entry.processor != "both")
            continue;
          listed = true;
          EXPECT_TRUE(windows_7_or_earlier.contains(entry.since))
              << import.first << " " << import.second << " since "
              << entry.since;
        }
      }
      EXPECT_TRUE(listed) << import.first << " " << import.second
                          << " is imported by the " << processor
                          << " executable but not in windows_imports.txt";
      used.insert({processor, import.first + " " + import.second});
    }
  }
  for (const auto& [import, entries] : list) {
    const std::string name = import.first + " " + import.second;
    for (const ListedImport& entry : entries) {
      for (const std::string processor : {"x86_64", "i686"}) {
        if (entry.processor != processor && entry.processor != "both") continue;
        EXPECT_TRUE(used.contains({processor, name}))
            << name << " is listed for " << processor << " but not imported";
      }
    }
  }
}

}  // namespace
}  // namespace kestrova
