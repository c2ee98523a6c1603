#include "tests/e2e/probe/process_info.h"

#include <psapi.h>

#include <memory>
#include <vector>

#include "tests/e2e/probe/json.h"
#include "tests/win/process_counts.h"

#include <tlhelp32.h>

namespace probe {

namespace {

struct HandleCloser {
  void operator()(HANDLE h) const {
    if (h) CloseHandle(h);
  }
};
using UniqueHandle = std::unique_ptr<void, HandleCloser>;

UniqueHandle OpenForQuery(DWORD pid, DWORD extraRights = 0) {
  HANDLE h = OpenProcess(PROCESS_QUERY_INFORMATION |
                             PROCESS_QUERY_LIMITED_INFORMATION | extraRights,
                         FALSE, pid);
  if (!h)
    h = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION | extraRights, FALSE,
                    pid);
  return UniqueHandle(h);
}

std::wstring ImagePath(DWORD pid) {
  UniqueHandle process = OpenForQuery(pid);
  if (!process) return std::wstring();
  wchar_t buffer[MAX_PATH * 2];
  DWORD size = MAX_PATH * 2;
  if (!QueryFullProcessImageNameW(process.get(), 0, buffer, &size))
    return std::wstring();
  return std::wstring(buffer, size);
}

// Whether a 32-bit process runs on a 64-bit system (WoW64): 1 or 0, or -1
// when the process cannot be asked.
int64_t Wow64(DWORD pid) {
  UniqueHandle process = OpenForQuery(pid);
  BOOL wow64 = FALSE;
  if (!process || !IsWow64Process(process.get(), &wow64)) return -1;
  return wow64 ? 1 : 0;
}

}  // namespace

std::string ListProcesses() {
  UniqueHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
  std::vector<std::string> items;
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof entry;
  if (snapshot.get() != INVALID_HANDLE_VALUE &&
      Process32FirstW(snapshot.get(), &entry)) {
    do {
      items.push_back(JsonObject()
                          .Int("pid", entry.th32ProcessID)
                          .Int("ppid", entry.th32ParentProcessID)
                          .Int("threads", entry.cntThreads)
                          .Str("exe", entry.szExeFile)
                          .Str("path", ImagePath(entry.th32ProcessID))
                          .Int("wow64", Wow64(entry.th32ProcessID))
                          .str());
    } while (Process32NextW(snapshot.get(), &entry));
  }
  return JsonObject().Raw("processes", JsonArray(items)).str();
}

std::string DescribeResources(DWORD pid) {
  UniqueHandle process = OpenForQuery(pid, PROCESS_VM_READ);
  if (!process) {
    return JsonObject()
        .Str("error", L"cannot open process")
        .Int("code", GetLastError())
        .str();
  }
  JsonObject out;
  out.Int("pid", pid);

  if (const int64_t handles =
          process_counts::CountKernelHandles(process.get(), pid);
      handles > 0) {
    out.Int("handles", handles);
  } else {
    out.Null("handles");
  }

  const process_counts::GdiObjects gdi =
      process_counts::CountGdiObjects(process.get());
  if (gdi.total == -1) {
    out.Null("gdi").Null("gdi_source").Null("gdi_types");
  } else if (gdi.fromTable) {
    JsonObject types;
    for (const auto& [type, n] : gdi.byType)
      types.Int(std::to_string(type).c_str(), n);
    out.Int("gdi", gdi.total)
        .Str("gdi_source", L"handle table")
        .Raw("gdi_types", types.str());
  } else {
    out.Int("gdi", gdi.total)
        .Str("gdi_source", L"GetGuiResources")
        .Null("gdi_types");
  }

  if (const int64_t user = process_counts::CountUserObjects(process.get());
      user != -1) {
    out.Int("user", user);
  } else {
    out.Null("user");
  }
  out.Int("windows", process_counts::CountWindows(pid));

  PROCESS_MEMORY_COUNTERS_EX memory{};
  memory.cb = sizeof memory;
  if (GetProcessMemoryInfo(process.get(),
                           reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&memory),
                           sizeof memory)) {
    out.Int("private_bytes", static_cast<int64_t>(memory.PrivateUsage))
        .Int("working_set", static_cast<int64_t>(memory.WorkingSetSize));
  } else {
    out.Null("private_bytes").Null("working_set");
  }
  return out.str();
}

std::string GdiSelfCheck(int count) {
  const DWORD self = GetCurrentProcessId();
  const std::string before = DescribeResources(self);
  std::vector<HBRUSH> brushes;
  for (int i = 0; i < count; ++i)
    brushes.push_back(CreateSolidBrush(RGB(i & 0xFF, 1, 2)));
  std::vector<HANDLE> events;
  for (int i = 0; i < count; ++i)
    events.push_back(CreateEventW(nullptr, FALSE, FALSE, nullptr));
  const std::string during = DescribeResources(self);
  for (HBRUSH b : brushes) DeleteObject(b);
  for (HANDLE e : events) CloseHandle(e);
  const std::string after = DescribeResources(self);
  return JsonObject()
      .Int("created", count)
      .Raw("before", before)
      .Raw("during", during)
      .Raw("after", after)
      .str();
}

}  // namespace probe
