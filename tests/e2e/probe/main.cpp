// probe.exe: looks at the windows and processes of the desktop it runs on
// and answers in JSON, for the end-to-end tests. It never sends input: the
// tests move the real mouse and press real keys.
//
//   probe COMMAND ARGS...   runs one command (see commands.h), prints one line
//   probe serve             reads commands from standard input, one a line,
//                           words separated by tabs, and answers each with one
//                           line; ends at the end of input or at "quit"
#include <windows.h>

#include <shellapi.h>

#include <string>
#include <vector>

#include "tests/e2e/probe/commands.h"
#include "tests/e2e/probe/json.h"

namespace {

void WriteLine(const std::string& line) {
  const std::string out = line + "\n";
  HANDLE stdOut = GetStdHandle(STD_OUTPUT_HANDLE);
  DWORD written = 0;
  size_t done = 0;
  while (done < out.size() &&
         WriteFile(stdOut, out.data() + done,
                   static_cast<DWORD>(out.size() - done), &written, nullptr) &&
         written > 0) {
    done += written;
  }
}

std::vector<std::wstring> SplitTabs(const std::wstring& line) {
  std::vector<std::wstring> words;
  size_t start = 0;
  while (start <= line.size()) {
    const size_t tab = line.find(L'\t', start);
    const size_t end = tab == std::wstring::npos ? line.size() : tab;
    if (end > start) words.push_back(line.substr(start, end - start));
    if (tab == std::wstring::npos) break;
    start = tab + 1;
  }
  return words;
}

// Reads standard input byte by byte up to each line feed: the answer to one
// line must go out before the next line arrives.
int Serve() {
  HANDLE stdIn = GetStdHandle(STD_INPUT_HANDLE);
  std::string line;
  char c = 0;
  DWORD got = 0;
  while (ReadFile(stdIn, &c, 1, &got, nullptr) && got == 1) {
    if (c != '\n') {
      line += c;
      continue;
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const std::vector<std::wstring> words = SplitTabs(probe::Wide(line));
    line.clear();
    if (words.size() == 1 && words[0] == L"quit") break;
    WriteLine(probe::RunCommand(words));
  }
  return 0;
}

}  // namespace

int main() {
  // Rectangles in physical pixels, as Horix (aware of the system DPI)
  // places its windows. For a program that is not DPI aware Wine 10 scales
  // the rectangles of other programs' windows at a DPI above 96, as Windows
  // does; Wine 8 did not.
  SetProcessDPIAware();
  int argc = 0;
  LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  std::vector<std::wstring> words;
  for (int i = 1; i < argc; ++i) words.emplace_back(argv[i]);
  LocalFree(argv);
  if (words.size() == 1 && words[0] == L"serve") return Serve();
  const std::string answer = probe::RunCommand(words);
  WriteLine(answer);
  return answer.rfind("{\"error\"", 0) == 0 ? 1 : 0;
}
