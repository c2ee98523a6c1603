#include "win/module.h"

#include <windows.h>

namespace win {

namespace {

std::wstring ModulePath() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = GetModuleFileNameW(nullptr, path.data(),
                                       static_cast<DWORD>(path.size()));
    if (n == 0) return std::wstring();
    if (n < path.size()) {
      path.resize(n);
      return path;
    }
    path.resize(path.size() * 2);
  }
}

}  // namespace

std::wstring ApplicationName() {
  std::wstring name = ModulePath();
  const auto slash = name.find_last_of(L"\\/");
  if (slash != std::wstring::npos) name.erase(0, slash + 1);
  const auto dot = name.find_last_of(L'.');
  if (dot != std::wstring::npos) name.erase(dot);
  return name;
}

std::wstring ProgramFolder() {
  std::wstring path = ModulePath();
  const auto slash = path.find_last_of(L'\\');
  return slash == std::wstring::npos ? std::wstring()
                                     : path.substr(0, slash + 1);
}

std::wstring ResourceString(unsigned id) {
  // With no buffer, LoadStringW gives the text where it lies in the
  // resource, without a terminating zero, and its length.
  const wchar_t* text = nullptr;
  const int length = LoadStringW(GetModuleHandleW(nullptr), id,
                                 reinterpret_cast<LPWSTR>(&text), 0);
  return length > 0 && text ? std::wstring(text, length) : std::wstring();
}

}  // namespace win
