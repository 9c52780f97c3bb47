// kestrova_notice_floor: the least a program can do to show Kestrova's
// closing notice: one information box with the same title and text, under
// the same manifest, then exit 0. The benchmark times it under Wine as the
// floor of Kestrova.exe's own time.

#include <windows.h>

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  MessageBoxW(
      nullptr,
      L"EdMax用のアドレス帳(常用アドレス.adr)を作成しました。\r\n"
      L"C:\\Program Files\\EdMax\\Address フォルダにコピーしてください。",
      L"処理完了", MB_OK | MB_ICONINFORMATION);
  return 0;
}
