// kestrova_e2e_driver: runs a Windows program inside a Wine prefix the way a
// user would, and reports every message box it shows.
//
//   kestrova_e2e_driver run [--cwd DIR] [--timeout SECONDS]
//                           [--hold N=SIGNAL] EXE [COMMAND-LINE-TAIL]
//     Starts EXE (its command line is the quoted path alone, plus the tail
//     if one is given) with DIR as its current directory. Each message box
//     that belongs to the process is read and then dismissed with OK. With
//     --hold, box number N (from 1) stays open until the file SIGNAL exists.
//     Prints one JSON line per event, in UTF-8:
//       {"event":"started","pid":P}
//       {"event":"box","index":N,"title":..,"text":..,"icon":..,
//        "buttons":[ids],"rect":[l,t,r,b]}
//       {"event":"held","index":N}      (then waits for SIGNAL)
//       {"event":"window","class":..,"title":..}  (any other visible window)
//       {"event":"exit","code":C}
//       {"event":"timeout","waiting_for":..}
//     The icon is "information", "error", "warning", "question", "none" or
//     "unknown". Under Wine an icon handle means nothing in another process,
//     so the icon is told from the pixels of the box's icon control,
//     compared with the stock icons drawn the same way.
//     Exit status: 0 when the program ended by itself, 3 on a timeout (the
//     program is then terminated), 4 on a usage or start failure.
//
//   kestrova_e2e_driver attrib [(+h|-h|+r|-r|+s|-s)...] PATH
//     Sets or clears the hidden, read-only and system attributes; prints
//     {"event":"attrib","attributes":A} (A as GetFileAttributesW gives it).
//
//   kestrova_e2e_driver hold PATH SIGNAL [none|rw]
//     Opens PATH for reading and writing, sharing nothing (none, the
//     default) or sharing reading and writing (rw, as Access keeps a
//     database open), prints {"event":"holding"}, and keeps it open until
//     the file SIGNAL exists.
//
//   kestrova_e2e_driver hold-after WATCH PATH SIGNAL
//     Waits until the file WATCH exists, then holds PATH open as "hold"
//     does, sharing nothing: PATH is then taken just as WATCH appears.
//
//   kestrova_e2e_driver save-pages WATCH PATH PAGES INTERVAL_MS
//     Saves PATH in place as Access saves a file it holds open: waits until
//     the file WATCH exists, opens PATH for reading and writing, sharing
//     reading and writing, and writes the pages of the file PAGES into it
//     one at a time, INTERVAL_MS apart, each flushed. PAGES holds records
//     of an offset (8 bytes, little-endian), a length (4 bytes) and that
//     many bytes. Prints {"event":"saved","pages":N} when done.
//
//   kestrova_e2e_driver module
//     Prints the driver's own module file name, as the platform reports it.
//
//   kestrova_e2e_driver edit-text TITLE
//     Prints {"event":"edit-text","text":..}: the text of the first edit
//     control of the top-level window titled TITLE (what Notepad shows of a
//     file). Exit status 1 when there is no such window or control.

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <set>
#include <string>
#include <vector>

namespace {

constexpr int kExitOk = 0;
constexpr int kExitTimeout = 3;
constexpr int kExitUsage = 4;
constexpr DWORD kPollMs = 20;

// ---- output ---------------------------------------------------------------

std::string ToUtf8(const std::wstring& text) {
  if (text.empty()) return {};
  int size = WideCharToMultiByte(CP_UTF8, 0, text.data(),
                                 static_cast<int>(text.size()), nullptr, 0,
                                 nullptr, nullptr);
  std::string out(size, '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                      out.data(), size, nullptr, nullptr);
  return out;
}

std::string JsonString(const std::wstring& text) {
  std::string out = "\"";
  for (unsigned char c : ToUtf8(text)) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (c < 0x20) {
          char buffer[8];
          std::snprintf(buffer, sizeof buffer, "\\u%04x", c);
          out += buffer;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  return out + "\"";
}

// Writes one line to standard output at once, bypassing any console code
// page: the bytes reach the pipe as UTF-8.
void EmitLine(const std::string& line) {
  HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  std::string bytes = line + "\n";
  DWORD written = 0;
  WriteFile(out, bytes.data(), static_cast<DWORD>(bytes.size()), &written,
            nullptr);
  FlushFileBuffers(out);
}

void Fail(const std::wstring& what) {
  EmitLine("{\"event\":\"error\",\"what\":" + JsonString(what) +
           ",\"last_error\":" + std::to_string(GetLastError()) + "}");
}

// ---- windows of a process -------------------------------------------------

std::wstring ClassOf(HWND hwnd) {
  wchar_t name[256] = {};
  GetClassNameW(hwnd, name, 256);
  return name;
}

std::wstring TextOf(HWND hwnd) {
  // WM_GETTEXT is marshalled across processes for any window.
  LRESULT length = SendMessageW(hwnd, WM_GETTEXTLENGTH, 0, 0);
  std::wstring text(static_cast<size_t>(length) + 1, L'\0');
  LRESULT got = SendMessageW(hwnd, WM_GETTEXT, text.size(),
                             reinterpret_cast<LPARAM>(text.data()));
  text.resize(static_cast<size_t>(got));
  return text;
}

struct FindContext {
  DWORD pid;
  std::vector<HWND> windows;
};

BOOL CALLBACK CollectTopLevel(HWND hwnd, LPARAM param) {
  auto* context = reinterpret_cast<FindContext*>(param);
  DWORD pid = 0;
  GetWindowThreadProcessId(hwnd, &pid);
  if (pid == context->pid && IsWindowVisible(hwnd)) {
    context->windows.push_back(hwnd);
  }
  return TRUE;
}

std::vector<HWND> VisibleWindowsOf(DWORD pid) {
  FindContext context{pid, {}};
  EnumWindows(CollectTopLevel, reinterpret_cast<LPARAM>(&context));
  return context.windows;
}

BOOL CALLBACK CollectChild(HWND hwnd, LPARAM param) {
  reinterpret_cast<std::vector<HWND>*>(param)->push_back(hwnd);
  return TRUE;
}

std::vector<HWND> ChildrenOf(HWND hwnd) {
  std::vector<HWND> children;
  EnumChildWindows(hwnd, CollectChild, reinterpret_cast<LPARAM>(&children));
  return children;
}

bool IsStatic(HWND hwnd) {
  return _wcsicmp(ClassOf(hwnd).c_str(), L"Static") == 0;
}
bool IsButton(HWND hwnd) {
  return _wcsicmp(ClassOf(hwnd).c_str(), L"Button") == 0;
}
bool IsIconStatic(HWND hwnd) {
  return IsStatic(hwnd) &&
         (GetWindowLongW(hwnd, GWL_STYLE) & SS_TYPEMASK) == SS_ICON;
}

// ---- icon by pixels -------------------------------------------------------

struct Pixels {
  int width = 0;
  int height = 0;
  std::vector<COLORREF> data;
};

Pixels ReadDc(HDC dc, int width, int height) {
  Pixels pixels{width, height, {}};
  pixels.data.reserve(width * height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) pixels.data.push_back(GetPixel(dc, x, y));
  }
  return pixels;
}

Pixels CaptureScreen(const RECT& rect) {
  int width = rect.right - rect.left;
  int height = rect.bottom - rect.top;
  HDC screen = GetDC(nullptr);
  HDC memory = CreateCompatibleDC(screen);
  HBITMAP bitmap = CreateCompatibleBitmap(screen, width, height);
  HGDIOBJ old = SelectObject(memory, bitmap);
  BitBlt(memory, 0, 0, width, height, screen, rect.left, rect.top, SRCCOPY);
  Pixels pixels = ReadDc(memory, width, height);
  SelectObject(memory, old);
  DeleteObject(bitmap);
  DeleteDC(memory);
  ReleaseDC(nullptr, screen);
  return pixels;
}

Pixels DrawStockIcon(LPCWSTR id, int width, int height, COLORREF background) {
  HDC screen = GetDC(nullptr);
  HDC memory = CreateCompatibleDC(screen);
  HBITMAP bitmap = CreateCompatibleBitmap(screen, width, height);
  HGDIOBJ old = SelectObject(memory, bitmap);
  HBRUSH brush = CreateSolidBrush(background);
  RECT all{0, 0, width, height};
  FillRect(memory, &all, brush);
  DeleteObject(brush);
  DrawIconEx(memory, 0, 0, LoadIconW(nullptr, id), 0, 0, 0, nullptr, DI_NORMAL);
  Pixels pixels = ReadDc(memory, width, height);
  SelectObject(memory, old);
  DeleteObject(bitmap);
  DeleteDC(memory);
  ReleaseDC(nullptr, screen);
  return pixels;
}

// The share of pixels that differ noticeably.
double Mismatch(const Pixels& a, const Pixels& b) {
  int differing = 0;
  for (size_t i = 0; i < a.data.size(); ++i) {
    int dr = std::abs(GetRValue(a.data[i]) - GetRValue(b.data[i]));
    int dg = std::abs(GetGValue(a.data[i]) - GetGValue(b.data[i]));
    int db = std::abs(GetBValue(a.data[i]) - GetBValue(b.data[i]));
    if (dr + dg + db > 48) ++differing;
  }
  return a.data.empty() ? 1.0 : static_cast<double>(differing) / a.data.size();
}

struct IconCandidate {
  const char* name;
  LPCWSTR id;
};

// Returns the name of the stock icon the control shows, "unknown" when none
// is close, and the share of differing pixels of the best candidate.
std::string IconKindOf(HWND icon_static, double* best_score) {
  static const IconCandidate kCandidates[] = {
      {"information", IDI_INFORMATION},
      {"error", IDI_ERROR},
      {"warning", IDI_WARNING},
      {"question", IDI_QUESTION},
  };
  RECT rect;
  GetWindowRect(icon_static, &rect);
  int width = GetSystemMetrics(SM_CXICON);
  int height = GetSystemMetrics(SM_CYICON);
  if (rect.right - rect.left < width || rect.bottom - rect.top < height) {
    *best_score = 1.0;
    return "unknown";
  }
  rect.right = rect.left + width;
  rect.bottom = rect.top + height;
  Pixels shown = CaptureScreen(rect);
  COLORREF background = shown.data[0];
  std::string best = "unknown";
  *best_score = 1.0;
  for (const IconCandidate& candidate : kCandidates) {
    double score =
        Mismatch(shown, DrawStockIcon(candidate.id, width, height, background));
    if (score < *best_score) {
      *best_score = score;
      best = candidate.name;
    }
  }
  return *best_score < 0.05 ? best : "unknown";
}

// ---- the run command ------------------------------------------------------

struct RunOptions {
  std::wstring exe;
  std::wstring tail;
  std::wstring cwd;
  DWORD timeout_ms = 20000;
  int hold_index = 0;
  std::wstring hold_signal;
};

bool FileExists(const std::wstring& path) {
  return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

struct BoxReport {
  std::wstring title;
  std::wstring text;
  std::string icon = "none";
  std::vector<int> buttons;
  HWND ok = nullptr;
  RECT rect{};
};

BoxReport ReadBox(HWND box) {
  BoxReport report;
  report.title = TextOf(box);
  GetWindowRect(box, &report.rect);
  HWND icon_static = nullptr;
  for (HWND child : ChildrenOf(box)) {
    if (!IsWindowVisible(child)) continue;
    if (IsIconStatic(child)) {
      icon_static = child;
    } else if (IsStatic(child)) {
      report.text += TextOf(child);
    } else if (IsButton(child)) {
      int id = GetDlgCtrlID(child);
      report.buttons.push_back(id);
      if (id == IDOK) report.ok = child;
    }
  }
  // A box without an icon may still have the control, with no icon set.
  // The handle's value means nothing here, but whether it is null does.
  if (icon_static != nullptr &&
      SendMessageW(icon_static, STM_GETICON, 0, 0) != 0) {
    // The box may not have painted yet: retry until an icon is recognised.
    double score = 1.0;
    for (int attempt = 0; attempt < 50; ++attempt) {
      RedrawWindow(box, nullptr, nullptr,
                   RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
      report.icon = IconKindOf(icon_static, &score);
      if (report.icon != "unknown") break;
      Sleep(kPollMs);
    }
  }
  return report;
}

std::string BoxJson(int index, const BoxReport& box) {
  std::string buttons;
  for (int id : box.buttons) {
    if (!buttons.empty()) buttons += ",";
    buttons += std::to_string(id);
  }
  return "{\"event\":\"box\",\"index\":" + std::to_string(index) +
         ",\"title\":" + JsonString(box.title) +
         ",\"text\":" + JsonString(box.text) + ",\"icon\":\"" + box.icon +
         "\",\"buttons\":[" + buttons + "],\"rect\":[" +
         std::to_string(box.rect.left) + "," + std::to_string(box.rect.top) +
         "," + std::to_string(box.rect.right) + "," +
         std::to_string(box.rect.bottom) + "]}";
}

int Timeout(PROCESS_INFORMATION& process, const char* waiting_for) {
  EmitLine(std::string("{\"event\":\"timeout\",\"waiting_for\":\"") +
           waiting_for + "\"}");
  TerminateProcess(process.hProcess, 255);
  WaitForSingleObject(process.hProcess, 5000);
  return kExitTimeout;
}

int Run(const RunOptions& options) {
  std::wstring command_line = L"\"" + options.exe + L"\"";
  if (!options.tail.empty()) command_line += L" " + options.tail;
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(options.exe.c_str(), command_line.data(), nullptr,
                      nullptr, FALSE, 0, nullptr,
                      options.cwd.empty() ? nullptr : options.cwd.c_str(),
                      &startup, &process)) {
    Fail(L"CreateProcessW " + options.exe);
    return kExitUsage;
  }
  CloseHandle(process.hThread);
  EmitLine("{\"event\":\"started\",\"pid\":" +
           std::to_string(process.dwProcessId) + "}");

  std::set<HWND> reported_other;
  int index = 0;
  DWORD idle_since = GetTickCount();
  for (;;) {
    HWND box = nullptr;
    for (HWND hwnd : VisibleWindowsOf(process.dwProcessId)) {
      if (ClassOf(hwnd) == L"#32770") {
        box = hwnd;
      } else if (reported_other.insert(hwnd).second) {
        EmitLine(
            "{\"event\":\"window\",\"class\":" + JsonString(ClassOf(hwnd)) +
            ",\"title\":" + JsonString(TextOf(hwnd)) + "}");
      }
    }
    if (box != nullptr) {
      BoxReport report = ReadBox(box);
      ++index;
      EmitLine(BoxJson(index, report));
      if (index == options.hold_index) {
        EmitLine("{\"event\":\"held\",\"index\":" + std::to_string(index) +
                 "}");
        DWORD held_since = GetTickCount();
        while (!FileExists(options.hold_signal)) {
          if (GetTickCount() - held_since > 3 * options.timeout_ms) {
            return Timeout(process, "signal");
          }
          Sleep(kPollMs);
        }
      }
      // The box's own OK, as a click on the button would send it.
      PostMessageW(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
                   reinterpret_cast<LPARAM>(report.ok));
      DWORD pressed_at = GetTickCount();
      while (IsWindow(box) && IsWindowVisible(box)) {
        if (GetTickCount() - pressed_at > options.timeout_ms) {
          return Timeout(process, "box to close");
        }
        Sleep(kPollMs);
      }
      idle_since = GetTickCount();
      continue;
    }
    if (WaitForSingleObject(process.hProcess, kPollMs) == WAIT_OBJECT_0) break;
    if (GetTickCount() - idle_since > options.timeout_ms) {
      return Timeout(process, "box or exit");
    }
  }
  DWORD code = 0;
  GetExitCodeProcess(process.hProcess, &code);
  CloseHandle(process.hProcess);
  EmitLine("{\"event\":\"exit\",\"code\":" + std::to_string(code) + "}");
  return kExitOk;
}

// ---- file operations ------------------------------------------------------

int Attrib(int argc, wchar_t** argv) {
  std::wstring path = argv[argc - 1];
  DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    Fail(L"GetFileAttributesW " + path);
    return kExitUsage;
  }
  for (int i = 2; i < argc - 1; ++i) {
    std::wstring flag = argv[i];
    DWORD bit = 0;
    if (flag.size() == 2 && (flag[1] == L'h' || flag[1] == L'H'))
      bit = FILE_ATTRIBUTE_HIDDEN;
    if (flag.size() == 2 && (flag[1] == L'r' || flag[1] == L'R'))
      bit = FILE_ATTRIBUTE_READONLY;
    if (flag.size() == 2 && (flag[1] == L's' || flag[1] == L'S'))
      bit = FILE_ATTRIBUTE_SYSTEM;
    if (bit == 0 || (flag[0] != L'+' && flag[0] != L'-')) {
      Fail(L"unknown attribute " + flag);
      return kExitUsage;
    }
    attributes = flag[0] == L'+' ? (attributes | bit) : (attributes & ~bit);
  }
  if (argc > 3 &&
      !SetFileAttributesW(path.c_str(), attributes & ~FILE_ATTRIBUTE_NORMAL)) {
    Fail(L"SetFileAttributesW " + path);
    return kExitUsage;
  }
  EmitLine("{\"event\":\"attrib\",\"attributes\":" +
           std::to_string(GetFileAttributesW(path.c_str())) + "}");
  return kExitOk;
}

int Hold(const std::wstring& path, const std::wstring& signal, DWORD share) {
  HANDLE file =
      CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, share, nullptr,
                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    Fail(L"CreateFileW " + path);
    return kExitUsage;
  }
  EmitLine("{\"event\":\"holding\"}");
  DWORD since = GetTickCount();
  while (!FileExists(signal) && GetTickCount() - since < 120000) Sleep(kPollMs);
  CloseHandle(file);
  EmitLine("{\"event\":\"released\"}");
  return kExitOk;
}

int HoldAfter(const std::wstring& watch, const std::wstring& path,
              const std::wstring& signal) {
  DWORD since = GetTickCount();
  while (!FileExists(watch)) {
    if (GetTickCount() - since > 120000) {
      Fail(L"never appeared: " + watch);
      return kExitTimeout;
    }
    Sleep(1);
  }
  return Hold(path, signal, 0);
}

int SavePages(const std::wstring& watch, const std::wstring& path,
              const std::wstring& pages_path, DWORD interval_ms) {
  FILE* in = _wfopen(pages_path.c_str(), L"rb");
  if (in == nullptr) {
    Fail(L"cannot read " + pages_path);
    return kExitUsage;
  }
  struct Page {
    unsigned long long offset;
    std::vector<char> bytes;
  };
  std::vector<Page> pages;
  while (true) {
    unsigned char head[12];
    if (fread(head, 1, sizeof head, in) != sizeof head) break;
    Page page{0, {}};
    for (int i = 7; i >= 0; --i) page.offset = page.offset << 8 | head[i];
    const DWORD length = head[8] | head[9] << 8 | head[10] << 16 |
                         static_cast<DWORD>(head[11]) << 24;
    page.bytes.resize(length);
    if (fread(page.bytes.data(), 1, length, in) != length) break;
    pages.push_back(std::move(page));
  }
  fclose(in);
  DWORD since = GetTickCount();
  while (!FileExists(watch)) {
    if (GetTickCount() - since > 120000) {
      Fail(L"never appeared: " + watch);
      return kExitTimeout;
    }
    Sleep(1);
  }
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                            FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    Fail(L"CreateFileW " + path);
    return kExitUsage;
  }
  for (size_t i = 0; i < pages.size(); ++i) {
    if (i > 0) Sleep(interval_ms);
    OVERLAPPED at = {};
    at.Offset = static_cast<DWORD>(pages[i].offset);
    at.OffsetHigh = static_cast<DWORD>(pages[i].offset >> 32);
    DWORD written = 0;
    if (!WriteFile(file, pages[i].bytes.data(),
                   static_cast<DWORD>(pages[i].bytes.size()), &written, &at) ||
        written != pages[i].bytes.size() || !FlushFileBuffers(file)) {
      CloseHandle(file);
      Fail(L"WriteFile " + path);
      return kExitUsage;
    }
  }
  CloseHandle(file);
  EmitLine("{\"event\":\"saved\",\"pages\":" + std::to_string(pages.size()) +
           "}");
  return kExitOk;
}

// Takes the name `name` with an event, an object of another kind than the
// program's instance mutex, and keeps it until the signal file appears.
int TakeName(const std::wstring& name, const std::wstring& signal) {
  HANDLE event = CreateEventW(nullptr, TRUE, FALSE, name.c_str());
  if (event == nullptr) {
    Fail(L"CreateEventW " + name);
    return kExitUsage;
  }
  EmitLine("{\"event\":\"holding\"}");
  DWORD since = GetTickCount();
  while (!FileExists(signal) && GetTickCount() - since < 120000) Sleep(kPollMs);
  CloseHandle(event);
  EmitLine("{\"event\":\"released\"}");
  return kExitOk;
}

int Module() {
  wchar_t path[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, path, MAX_PATH);
  EmitLine("{\"event\":\"module\",\"path\":" + JsonString(path) + "}");
  return kExitOk;
}

int EditText(const std::wstring& title) {
  const HWND window = FindWindowW(nullptr, title.c_str());
  if (window == nullptr) {
    Fail(L"no window titled " + title);
    return 1;
  }
  for (HWND child : ChildrenOf(window)) {
    if (_wcsicmp(ClassOf(child).c_str(), L"Edit") == 0) {
      EmitLine("{\"event\":\"edit-text\",\"text\":" +
               JsonString(TextOf(child)) + "}");
      return kExitOk;
    }
  }
  Fail(L"no edit control in " + title);
  return 1;
}

int Usage() {
  Fail(
      L"usage: run [--cwd DIR] [--timeout S] [--hold N=SIGNAL] EXE [TAIL] | "
      L"attrib [FLAGS] PATH | hold PATH SIGNAL [none|rw] | "
      L"hold-after WATCH PATH SIGNAL | take-name NAME SIGNAL | "
      L"save-pages WATCH PATH PAGES INTERVAL_MS | module | "
      L"edit-text TITLE");
  return kExitUsage;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 2) return Usage();
  std::wstring command = argv[1];
  if (command == L"attrib" && argc >= 3) return Attrib(argc, argv);
  if (command == L"hold-after" && argc == 5) {
    return HoldAfter(argv[2], argv[3], argv[4]);
  }
  if (command == L"hold" && (argc == 4 || argc == 5)) {
    std::wstring share = argc == 5 ? argv[4] : L"none";
    if (share != L"none" && share != L"rw") return Usage();
    return Hold(argv[2], argv[3],
                share == L"rw" ? FILE_SHARE_READ | FILE_SHARE_WRITE : 0);
  }
  if (command == L"take-name" && argc == 4) return TakeName(argv[2], argv[3]);
  if (command == L"save-pages" && argc == 6) {
    return SavePages(argv[2], argv[3], argv[4],
                     static_cast<DWORD>(_wtoi(argv[5])));
  }
  if (command == L"module" && argc == 2) return Module();
  if (command == L"edit-text" && argc == 3) return EditText(argv[2]);
  if (command != L"run") return Usage();

  RunOptions options;
  int i = 2;
  for (; i < argc; ++i) {
    std::wstring arg = argv[i];
    if (arg == L"--cwd" && i + 1 < argc) {
      options.cwd = argv[++i];
    } else if (arg == L"--timeout" && i + 1 < argc) {
      options.timeout_ms = static_cast<DWORD>(_wtof(argv[++i]) * 1000);
    } else if (arg == L"--hold" && i + 1 < argc) {
      std::wstring hold = argv[++i];
      size_t equals = hold.find(L'=');
      if (equals == std::wstring::npos) return Usage();
      options.hold_index = _wtoi(hold.substr(0, equals).c_str());
      options.hold_signal = hold.substr(equals + 1);
    } else {
      break;
    }
  }
  if (i >= argc) return Usage();
  options.exe = argv[i++];
  for (; i < argc; ++i) {
    if (!options.tail.empty()) options.tail += L" ";
    std::wstring arg = argv[i];
    bool quote = arg.find_first_of(L" \t") != std::wstring::npos;
    options.tail += quote ? L"\"" + arg + L"\"" : arg;
  }
  return Run(options);
}
