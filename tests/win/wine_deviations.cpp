// The uses of the Wine deviations (tests/win/wine_deviations.h): counted as
// they come, on any thread, and told at the end.
#include "tests/win/wine_deviations.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <sstream>
#include <string>

namespace win_test {

namespace {

struct Uses {
  int64_t count = 0;
  std::set<std::string> places;  // file:line
};

// Uses come from any thread. An SRW lock, never a std::mutex: MinGW's
// mutex makes an event the first time two threads meet at it, and the
// soaks count every handle of the process.
struct Registry {
  SRWLOCK lock = SRWLOCK_INIT;
  // Keyed by the deviation's name, so reports come out in name order. The pointer is kept for its
  // texts, which are read when reporting, so the entry must live until then.
  std::map<std::string, std::pair<const WineDeviation*, Uses>> used;
  bool recorded = false;
  void (*misused)(const std::string&) = nullptr;
};

// Holds the lock for a scope. SRW locks are not recursive: taking this one again on the same
// thread deadlocks, so code under it must not call another function here that locks.
class Locked {
 public:
  explicit Locked(SRWLOCK& lock) : lock_(lock) {
    AcquireSRWLockExclusive(&lock_);
  }
  ~Locked() { ReleaseSRWLockExclusive(&lock_); }
  Locked(const Locked&) = delete;
  Locked& operator=(const Locked&) = delete;

 private:
  SRWLOCK& lock_;
};

// Because the registry is not destroyed at exit, recordAtExit's destructor can still read it,
// whatever the order in which statics are torn down.
Registry& TheRegistry() {
  static Registry* registry = new Registry;  // lives to the last use
  return *registry;
}

// The path from the source tree's top: from "tests/" on.
std::string TreePath(const char* file) {
  std::string path = file;
  for (char& c : path) {
    if (c == '\\') c = '/';
  }
  // The last "/tests/" counts: "C:\src\tests\win\a.cpp" becomes "tests/win/a.cpp". A path without
  // it, such as one that already starts with "tests/", is returned whole.
  const size_t at = path.rfind("/tests/");
  return at == std::string::npos ? path : path.substr(at + 1);
}

// `usedIn` is a list of paths separated by white space, and an entry must equal `path` in full, so
// a listed path cannot contain a space.
bool Names(const char* usedIn, const std::string& path) {
  std::istringstream files(usedIn);
  std::string file;
  while (files >> file) {
    if (file == path) return true;
  }
  return false;
}

std::string ProgramName() {
  wchar_t path[MAX_PATH] = {};
  const DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring name(path, n);
  // Without a separator find_last_of gives npos, and npos + 1 wraps to 0, which keeps the whole
  // name.
  name = name.substr(name.find_last_of(L"\\/") + 1);
  if (name.size() > 4 && name.compare(name.size() - 4, 4, L".exe") == 0) {
    name.resize(name.size() - 4);
  }
  return std::string(name.begin(), name.end());  // the names are ASCII
}

// The folder of HORIX_WINE_DEVIATIONS_LOG as this program sees it: a Unix
// path under Wine is on its Z: drive.
std::wstring LogFolder() {
  wchar_t value[1024] = {};
  const DWORD n =
      GetEnvironmentVariableW(L"HORIX_WINE_DEVIATIONS_LOG", value, 1024);
  // 0 means unset or empty; 1024 or more is the size the value would need, with the value not
  // delivered. Either way the empty result turns the log file off.
  if (n == 0 || n >= 1024) return L"";
  std::wstring folder(value, n);
  // "/tmp/log" becomes "Z:\tmp\log". Reading the first character is valid because n is at least 1
  // here.
  if (folder[0] == L'/') {
    for (wchar_t& c : folder) {
      if (c == L'/') c = L'\\';
    }
    folder = L"Z:" + folder;
  }
  return folder;
}

// Its destructor runs on a normal exit, after main returns or exit is called; std::abort skips it.
struct RecordAtExit {
  ~RecordAtExit() { RecordDeviationsUsed(); }
} recordAtExit;

}  // namespace

// Wine's ntdll exports wine_get_version and Windows' does not; ntdll is loaded in every process,
// so the module handle is there.
bool UnderWine() {
  return GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") !=
         nullptr;
}

// Counts the use under Wine only, but checks the calling file against the entry's list on Windows
// too, so an unlisted use is reported on both.
void WineDeviation::Use(int64_t times, const char* file, int line) const {
  static const bool underWine = UnderWine();  // no deviation applies on Windows
  const std::string path = TreePath(file);
  const std::string place = path + ":" + std::to_string(line);
  Registry& registry = TheRegistry();
  void (*misused)(const std::string&) = nullptr;
  {
    const Locked locked(registry.lock);
    // Copied under the lock and called after it is released, so a handler may itself call
    // DeviationsUsed without deadlocking.
    misused = registry.misused;
    if (underWine) {
      auto& [entry, uses] = registry.used[name];
      entry = this;
      // The count adds up while the set keeps a place once: one line run twice with `times` 3
      // gives a count of 6 and one place.
      uses.count += times;
      uses.places.insert(place);
    }
  }
  if (Names(usedIn, path)) return;
  const std::string message = std::string("the Wine deviation ") + name +
                              " was used at " + place +
                              ", which its entry in "
                              "tests/win/wine_deviations.h does not name "
                              "(it names " +
                              usedIn + ")";
  // With no handler set, an unlisted use ends the process.
  if (misused) {
    misused(message);
  } else {
    std::fprintf(stderr, "%s\n", message.c_str());
    std::abort();
  }
}

void OnMisusedDeviation(void (*report)(const std::string& message)) {
  Registry& registry = TheRegistry();
  const Locked locked(registry.lock);
  registry.misused = report;
}

std::string DeviationsUsed() {
  Registry& registry = TheRegistry();
  const Locked locked(registry.lock);
  if (registry.used.empty()) return "none\n";
  std::string text;
  for (const auto& [name, used] : registry.used) {
    const auto& [entry, uses] = used;
    text += "  " + name + ": " + std::to_string(uses.count) +
            (uses.count == 1 ? " use" : " uses") + " at";
    for (const std::string& place : uses.places) text += " " + place;
    text += "\n    Wine: " + std::string(entry->wine) +
            "\n    Windows: " + entry->windows + "\n";
  }
  return text;
}

void RecordDeviationsUsed() {
  Registry& registry = TheRegistry();
  const std::string program = ProgramName();
  std::string lines;
  {
    const Locked locked(registry.lock);
    // The first call wins, so the destructor at exit does nothing after an explicit call. The flag
    // is set before the file is written: a failed write is not retried, and later uses do not
    // reach the log.
    if (registry.recorded) return;
    registry.recorded = true;
    for (const auto& [name, used] : registry.used) {
      const auto& [entry, uses] = used;
      std::string places;
      for (const std::string& place : uses.places) {
        places += (places.empty() ? "" : " ") + place;
      }
      // One line per deviation: name, count, program, places, then the Wine and Windows texts.
      // They are written unescaped, so they must hold no tab or line break.
      lines += name + "\t" + std::to_string(uses.count) + "\t" + program +
               "\t" + places + "\t" + entry->wine + "\t" + entry->windows +
               "\n";
    }
  }
  const std::wstring folder = LogFolder();
  if (folder.empty() || lines.empty()) return;
  // The process id keeps apart the files of runs of the same program that share a folder.
  const std::wstring path =
      folder + L"\\" + std::wstring(program.begin(), program.end()) + L"-" +
      std::to_wstring(GetCurrentProcessId()) + L".tsv";
  const HANDLE file =
      CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                  FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    std::fprintf(stderr, "cannot record the Wine deviations used in %ls\n",
                 path.c_str());
    return;
  }
  DWORD written = 0;
  WriteFile(file, lines.data(), static_cast<DWORD>(lines.size()), &written,
            nullptr);
  CloseHandle(file);
}

}  // namespace win_test
