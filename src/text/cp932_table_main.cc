// kestrova_cp932_table OUTPUT: writes the C++ source of the complete code
// page 932 tables (cp932_iconv_table.h) from this system's iconv, each
// entry as the program's tables would keep iconv's answer. The build runs
// it; the tests check the tables against iconv again.

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "text/codepage_tables.h"
#include "text/cp932_iconv_table.h"
#include "text/iconv_posix.h"

namespace kestrova {
namespace {

// Both directions are filled entry by entry into static arrays, after OpenIconv932 has made the
// converters those loops rely on, and only then printed as two array definitions. The text goes to
// a temporary name beside the target and is renamed once complete. The exit code is 0 for success
// or requested help, 1 when opening or writing fails, 2 for wrong usage.
void WriteTable(std::FILE* out, const char* name, const uint16_t* entries) {
  std::fprintf(out, "extern const uint16_t %s[kCp932TableEntries] = {\n", name);
  for (uint32_t i = 0; i < kCp932TableEntries; ++i) {
    // A line break follows every twelfth entry (i = 11, 23, ...). 65536 leaves 4 over, so the
    // closing brace shares the last row.
    std::fprintf(out, "0x%04X,%s", entries[i], i % 12 == 11 ? "\n" : "");
  }
  std::fprintf(out, "};\n");
}

int Write(const char* path) {
  const Status opened = OpenIconv932();
  if (!opened.ok()) {
    std::fprintf(stderr, "kestrova_cp932_table: %s\n",
                 opened.error().ToString().c_str());
    return 1;
  }
  const Cp932Tables::Platform iconv{IconvEncode932, IconvDecode932};
  // Static storage starts at zero, so entries below 0x80 and keys without a sequence stay 0; it
  // also keeps 128 KiB per table off the stack.
  static uint16_t encoded[kCp932TableEntries];
  static uint16_t decoded[kCp932TableEntries];
  for (uint32_t c = 0x80; c < kCp932TableEntries; ++c)
    encoded[c] = Cp932Tables::EncodeEntry(iconv, c);
  for (uint32_t key = 0x80; key < kCp932TableEntries; ++key) {
    const std::string sequence = Cp932SequenceOfKey(key);
    if (sequence.empty()) continue;
    const uint32_t entry = Cp932Tables::DecodeEntry(iconv, sequence);
    // 0 in the table means declined, the same as a key never asked.
    decoded[key] = entry == Cp932Tables::kDecodeDeclined
                       ? 0
                       : static_cast<uint16_t>(entry);
  }
  // A run that fails midway leaves an earlier output at path untouched.
  const std::string temporary = std::string(path) + ".part";
  std::FILE* out = std::fopen(temporary.c_str(), "w");
  if (out == nullptr) {
    std::perror(temporary.c_str());
    return 1;
  }
  std::fprintf(out,
               "// Made by kestrova_cp932_table from this system's iconv.\n"
               "#include \"text/cp932_iconv_table.h\"\n"
               "namespace kestrova {\n");
  WriteTable(out, "kIconvCp932Encoded", encoded);
  WriteTable(out, "kIconvCp932Decoded", decoded);
  std::fprintf(out, "}  // namespace kestrova\n");
  // Read before fclose, which ends the stream. fclose comes first in the condition so that it runs
  // even after a write error; the rename happens only if both went well.
  const bool written = std::ferror(out) == 0;
  if (std::fclose(out) != 0 || !written ||
      std::rename(temporary.c_str(), path) != 0) {
    std::perror(path);
    std::remove(temporary.c_str());
    return 1;
  }
  return 0;
}

}  // namespace
}  // namespace kestrova

int main(int argc, char** argv) {
  const std::string_view first = argc > 1 ? argv[1] : "";
  // A lone "-" passes as a file name.
  if (argc != 2 || first == "--help" || first == "-h" ||
      (first.size() > 1 && first[0] == '-')) {
    std::fputs(
        "usage: kestrova_cp932_table OUTPUT\n"
        "Writes the C++ source of the code page 932 tables from iconv.\n",
        argc == 2 && (first == "--help" || first == "-h") ? stdout : stderr);
    return argc == 2 && (first == "--help" || first == "-h") ? 0 : 2;
  }
  return kestrova::Write(argv[1]);
}
