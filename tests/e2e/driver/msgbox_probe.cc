// kestrova_e2e_probe: a small window-less program that shows the message
// boxes its command line asks for, so that the driver can be checked
// against known boxes.
//
//   kestrova_e2e_probe [i|e|w|q|n:TITLE:TEXT]... [exit:N]
//
// Each box item shows one MB_OK box with the information, error, warning,
// question or no icon. In TEXT, "\n" stands for CR LF and "@module" for the
// probe's own module file name. The process ends with status N (0 if not
// given).

#include <windows.h>
// shellapi.h needs the declarations of windows.h before it.
#include <shellapi.h>

#include <string>

namespace {

std::wstring Expand(std::wstring text) {
  for (size_t at; (at = text.find(L"\\n")) != std::wstring::npos;) {
    text.replace(at, 2, L"\r\n");
  }
  if (size_t at = text.find(L"@module"); at != std::wstring::npos) {
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    text.replace(at, 7, path);
  }
  return text;
}

UINT IconFlag(wchar_t kind) {
  switch (kind) {
    case L'i':
      return MB_ICONINFORMATION;
    case L'e':
      return MB_ICONERROR;
    case L'w':
      return MB_ICONWARNING;
    case L'q':
      return MB_ICONQUESTION;
    default:
      return 0;
  }
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  int status = 0;
  for (int i = 1; i < argc; ++i) {
    std::wstring item = argv[i];
    if (item.rfind(L"exit:", 0) == 0) {
      status = _wtoi(item.c_str() + 5);
      continue;
    }
    size_t second = item.find(L':', 2);
    if (item.size() < 3 || item[1] != L':' || second == std::wstring::npos) {
      continue;
    }
    std::wstring title = item.substr(2, second - 2);
    std::wstring text = Expand(item.substr(second + 1));
    MessageBoxW(nullptr, text.c_str(), title.c_str(),
                MB_OK | IconFlag(item[0]));
  }
  LocalFree(argv);
  return status;
}
