// Test helper: waits up to 60 s for a message box with the caption given,
// writes what it shows to the output file and presses its OK button.
//
//   boxwatch.exe CAPTION OUTPUT
//
// The output is "icon=error|information|other|none", "buttons=ok|other", then
// "text=" and the box's text in UTF-8. The file is written under another
// name and renamed, so a reader never sees half of it. Exit code 1: no box.
#include <windows.h>

#include <string>

static std::string utf8(const std::wstring& s) {
  int n = WideCharToMultiByte(CP_UTF8, 0, s.c_str(), int(s.size()), nullptr, 0, nullptr, nullptr);
  std::string out(size_t(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, s.c_str(), int(s.size()), &out[0], n, nullptr, nullptr);
  return out;
}

// Icon handles are the box's own, so the icon is told by its pixels: the
// icon control's face on the screen (Wine draws each process's windows in
// memory of its own, so only the screen shows them to another process)
// against each system icon drawn on the same ground.
// 32513 and 32516 are the system's error and information icons.
static bool shows_icon(HWND control, int id) {
  RECT at, r;
  GetWindowRect(control, &at);
  GetClientRect(control, &r);
  int width = r.right, height = r.bottom;
  if (width <= 0 || height <= 0) return false;
  HDC screen = GetDC(nullptr);
  HDC seen = CreateCompatibleDC(screen), drawn = CreateCompatibleDC(screen);
  HBITMAP seen_bits = CreateCompatibleBitmap(screen, width, height);
  HBITMAP drawn_bits = CreateCompatibleBitmap(screen, width, height);
  SelectObject(seen, seen_bits);
  SelectObject(drawn, drawn_bits);
  BitBlt(seen, 0, 0, width, height, screen, at.left, at.top, SRCCOPY);
  HBRUSH ground = CreateSolidBrush(GetPixel(seen, 0, 0));
  FillRect(drawn, &r, ground);
  DrawIconEx(drawn, 0, 0, LoadIconW(nullptr, MAKEINTRESOURCEW(id)), 0, 0, 0, nullptr, DI_NORMAL | DI_DEFAULTSIZE);
  bool same = true;
  for (int y = 0; y < height && same; ++y)
    for (int x = 0; x < width && same; ++x) same = GetPixel(seen, x, y) == GetPixel(drawn, x, y);
  DeleteObject(ground);
  DeleteDC(seen);
  DeleteDC(drawn);
  DeleteObject(seen_bits);
  DeleteObject(drawn_bits);
  ReleaseDC(nullptr, screen);
  return same;
}

// The icon control of the box: Wine's own number first, then Windows'.
static const char* icon_name(HWND box) {
  HWND control = GetDlgItem(box, 0x0440);
  if (!control) control = GetDlgItem(box, 0x0014);
  if (!control) return "none";
  if (shows_icon(control, 32513)) return "error";
  if (shows_icon(control, 32516)) return "information";
  return "other";
}

int wmain(int argc, wchar_t** argv) {
  if (argc != 3) return 2;
  HWND box = nullptr;
  for (int i = 0; i < 1200 && !box; ++i) {
    box = FindWindowW(nullptr, argv[1]);
    if (!box) Sleep(50);
  }
  if (!box) return 1;
  Sleep(200);  // let the box finish its set-up before it is read
  wchar_t text[8192] = {};
  GetDlgItemTextW(box, 0xFFFF, text, 8192);
  bool only_ok = GetDlgItem(box, IDOK) && !GetDlgItem(box, IDCANCEL) && !GetDlgItem(box, IDYES);
  std::string out = std::string("icon=") + icon_name(box) + "\nbuttons=" + (only_ok ? "ok" : "other") +
                    "\ntext=" + utf8(text);
  std::wstring part = std::wstring(argv[2]) + L".part";
  HANDLE f = CreateFileW(part.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (f == INVALID_HANDLE_VALUE) return 3;
  DWORD written = 0;
  WriteFile(f, out.data(), DWORD(out.size()), &written, nullptr);
  CloseHandle(f);
  MoveFileExW(part.c_str(), argv[2], MOVEFILE_REPLACE_EXISTING);
  PostMessageW(box, WM_COMMAND, IDOK, 0);
  return 0;
}
