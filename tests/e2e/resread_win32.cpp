// Test helper: what Windows' own readers find in an executable's resources.
// Prints, one per line, in UTF-8:
//   version=A.B.C.D product-version=A.B.C.D   (the fixed file information)
//   <Name>=<value>                            (each string of the 040904B0 table)
//   icons=N                                   (ExtractIconExW's count of icon groups)
//   extracted=WxH small=WxH                   (the first group's icons, as ExtractIconExW makes them)
//   loaded=WxH                                (LoadImageW of group 1 at 32x32 from the file as data)
//   manifest=N bytes, context made            (RT_MANIFEST 1, and an activation context made of it
//                                              as the loader makes one at start, or the error)
// and "none: ..." where a reader finds nothing.
#include <windows.h>
#include <shellapi.h>

#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

void print(const std::wstring& line) {
  int n = WideCharToMultiByte(CP_UTF8, 0, line.c_str(), int(line.size()), nullptr, 0, nullptr, nullptr);
  std::string out(size_t(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, line.c_str(), int(line.size()), &out[0], n, nullptr, nullptr);
  std::fwrite(out.data(), 1, out.size(), stdout);
  std::fputc('\n', stdout);
}

std::wstring number(unsigned v) { return std::to_wstring(v); }

std::wstring quad(DWORD ms, DWORD ls) {
  return number(HIWORD(ms)) + L"." + number(LOWORD(ms)) + L"." + number(HIWORD(ls)) + L"." + number(LOWORD(ls));
}

std::wstring icon_size(HICON icon) {
  ICONINFO info{};
  if (icon == nullptr || !GetIconInfo(icon, &info)) return L"none";
  BITMAP bm{};
  GetObjectW(info.hbmColor ? info.hbmColor : info.hbmMask, sizeof bm, &bm);
  LONG height = info.hbmColor ? bm.bmHeight : bm.bmHeight / 2;
  if (info.hbmColor) DeleteObject(info.hbmColor);
  if (info.hbmMask) DeleteObject(info.hbmMask);
  return number(unsigned(bm.bmWidth)) + L"x" + number(unsigned(height));
}

void version(const wchar_t* path) {
  DWORD ignored = 0;
  DWORD size = GetFileVersionInfoSizeW(path, &ignored);
  if (size == 0) {
    print(L"none: no version information");
    return;
  }
  std::vector<BYTE> block(size);
  if (!GetFileVersionInfoW(path, 0, size, block.data())) {
    print(L"none: GetFileVersionInfoW failed");
    return;
  }
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT len = 0;
  if (VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &len) && fixed != nullptr)
    print(L"version=" + quad(fixed->dwFileVersionMS, fixed->dwFileVersionLS) +
          L" product-version=" + quad(fixed->dwProductVersionMS, fixed->dwProductVersionLS));
  const wchar_t* names[] = {L"ProductName",  L"FileVersion",    L"ProductVersion", L"CompanyName",
                            L"FileDescription", L"LegalCopyright", L"InternalName", L"OriginalFilename"};
  for (const wchar_t* name : names) {
    wchar_t* value = nullptr;
    std::wstring query = std::wstring(L"\\StringFileInfo\\040904B0\\") + name;
    if (VerQueryValueW(block.data(), query.c_str(), reinterpret_cast<void**>(&value), &len) && value != nullptr && len > 0)
      print(std::wstring(name) + L"=" + value);
  }
}

void icons(const wchar_t* path) {
  UINT count = ExtractIconExW(path, -1, nullptr, nullptr, 0);
  print(L"icons=" + number(count));
  HICON large = nullptr, small = nullptr;
  if (count > 0 && ExtractIconExW(path, 0, &large, &small, 1) > 0)
    print(L"extracted=" + icon_size(large) + L" small=" + icon_size(small));
  if (large) DestroyIcon(large);
  if (small) DestroyIcon(small);
  HMODULE data = LoadLibraryExW(path, nullptr, LOAD_LIBRARY_AS_DATAFILE);
  if (data == nullptr) {
    print(L"none: the file does not load as data");
    return;
  }
  HICON loaded = static_cast<HICON>(LoadImageW(data, MAKEINTRESOURCEW(1), IMAGE_ICON, 32, 32, 0));
  print(L"loaded=" + icon_size(loaded));
  if (loaded) DestroyIcon(loaded);
  FreeLibrary(data);
}

// The manifest the loader reads at start, and whether Wine's activation
// context code takes it.
void manifest(const wchar_t* path) {
  HMODULE data = LoadLibraryExW(path, nullptr, LOAD_LIBRARY_AS_DATAFILE);
  HRSRC found = data ? FindResourceW(data, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24)) : nullptr;
  if (found == nullptr) {
    print(L"manifest=none");
    if (data) FreeLibrary(data);
    return;
  }
  const DWORD size = SizeofResource(data, found);
  FreeLibrary(data);
  ACTCTXW context{};
  context.cbSize = sizeof context;
  context.dwFlags = ACTCTX_FLAG_RESOURCE_NAME_VALID;
  context.lpSource = path;
  context.lpResourceName = MAKEINTRESOURCEW(1);
  HANDLE made = CreateActCtxW(&context);
  if (made == INVALID_HANDLE_VALUE) {
    print(L"manifest=" + number(size) + L" bytes, context refused (error " + number(GetLastError()) + L")");
    return;
  }
  ReleaseActCtx(made);
  print(L"manifest=" + number(size) + L" bytes, context made");
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: resread FILE.exe\n");
    return 2;
  }
  _setmode(_fileno(stdout), _O_BINARY);  // lines end in LF alone
  version(argv[1]);
  icons(argv[1]);
  manifest(argv[1]);
  return 0;
}
