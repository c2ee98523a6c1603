// file_holder.exe: holds files open the way another program might, for the
// end-to-end tests of files that are in use.
//
//   file_holder PATH...
//
// Opens every PATH for reading and writing with no sharing at all, so that
// no other opener can read, write or delete it, and prints one line per
// path: "held PATH" or "error CODE PATH". Then it waits for the end of its
// standard input (or any line on it), closes the files and ends.
#include <windows.h>

#include <shellapi.h>

#include <string>
#include <vector>

namespace {

void WriteLine(const std::wstring& text) {
  const int size = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, nullptr, 0,
                                       nullptr, nullptr);
  std::string line(size > 0 ? size - 1 : 0, '\0');
  if (size > 1) {
    WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, line.data(), size,
                        nullptr, nullptr);
  }
  line += "\n";
  DWORD written = 0;
  WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), line.data(),
            static_cast<DWORD>(line.size()), &written, nullptr);
}

}  // namespace

int main() {
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  std::vector<HANDLE> held;
  for (int i = 1; argv && i < argc; ++i) {
    const HANDLE file =
        CreateFileW(argv[i], GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
      WriteLine(L"error " + std::to_wstring(GetLastError()) + L" " + argv[i]);
      continue;
    }
    held.push_back(file);
    WriteLine(std::wstring(L"held ") + argv[i]);
  }
  char c = 0;
  DWORD got = 0;
  while (ReadFile(GetStdHandle(STD_INPUT_HANDLE), &c, 1, &got, nullptr) &&
         got == 1 && c != '\n') {
  }
  for (HANDLE file : held) CloseHandle(file);
  LocalFree(argv);
  return 0;
}
