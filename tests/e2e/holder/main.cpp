// file_holder.exe: holds files open the way another program might, for the
// end-to-end tests of files that are in use: a sync client or a virus
// scanner reads a file and lets others read, write and delete it; other
// programs share less, or nothing.
//
//   file_holder [--access r|rw|attributes] [--share LETTERS] PATH...
//
// Opens every PATH with that access (default rw: reading and writing) and
// that sharing: any of r (reading), w (writing) and d (deletion), or none
// (the default), and prints one line per path: "held PATH" or
// "error CODE PATH". Then it reads commands, one a line, from its standard
// input:
//   read     prints "read HEX PATH" for each file: the bytes it reads
//            through its own handle, from the start
//   (empty)  closes the files and ends, as the end of its input does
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

// One line of the standard input, without its line feed; false at its end.
bool ReadCommand(std::string* line) {
  line->clear();
  char c = 0;
  DWORD got = 0;
  while (ReadFile(GetStdHandle(STD_INPUT_HANDLE), &c, 1, &got, nullptr) &&
         got == 1) {
    if (c == '\n') return true;
    if (c != '\r') *line += c;
  }
  return !line->empty();
}

std::wstring Hex(const std::string& bytes) {
  static const wchar_t kDigits[] = L"0123456789abcdef";
  std::wstring hex;
  for (const unsigned char b : bytes) {
    hex += kDigits[b >> 4];
    hex += kDigits[b & 15];
  }
  return hex.empty() ? L"-" : hex;
}

struct Held {
  HANDLE file;
  std::wstring path;
};

}  // namespace

int main() {
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  DWORD access = GENERIC_READ | GENERIC_WRITE;
  DWORD share = 0;
  std::vector<Held> held;
  for (int i = 1; argv && i < argc; ++i) {
    const std::wstring arg = argv[i];
    if (arg == L"--access" && i + 1 < argc) {
      const std::wstring a = argv[++i];
      access = a == L"r"            ? GENERIC_READ
               : a == L"attributes" ? FILE_READ_ATTRIBUTES
                                    : GENERIC_READ | GENERIC_WRITE;
      continue;
    }
    if (arg == L"--share" && i + 1 < argc) {
      const std::wstring letters = argv[++i];
      share = 0;
      if (letters.find(L'r') != std::wstring::npos) share |= FILE_SHARE_READ;
      if (letters.find(L'w') != std::wstring::npos) share |= FILE_SHARE_WRITE;
      if (letters.find(L'd') != std::wstring::npos) share |= FILE_SHARE_DELETE;
      continue;
    }
    const HANDLE file =
        CreateFileW(arg.c_str(), access, share, nullptr, OPEN_EXISTING,
                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
      WriteLine(L"error " + std::to_wstring(GetLastError()) + L" " + arg);
      continue;
    }
    held.push_back({file, arg});
    WriteLine(L"held " + arg);
  }
  std::string command;
  while (ReadCommand(&command) && command == "read") {
    for (const Held& h : held) {
      char buffer[256];
      DWORD got = 0;
      SetFilePointer(h.file, 0, nullptr, FILE_BEGIN);
      const bool read = ReadFile(h.file, buffer, sizeof buffer, &got, nullptr);
      WriteLine(L"read " + (read ? Hex(std::string(buffer, got)) : L"?") +
                L" " + h.path);
    }
  }
  for (const Held& h : held) CloseHandle(h.file);
  LocalFree(argv);
  return 0;
}
