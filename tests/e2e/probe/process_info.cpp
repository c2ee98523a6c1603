#include "tests/e2e/probe/process_info.h"

#include <psapi.h>
#include <winternl.h>

#include <memory>
#include <string>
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

// The type name ("Event", "File", "Key", ...) and the name, if any, of a
// handle another process holds, through a copy of it in this process.
struct HandleKind {
  std::wstring type;
  std::wstring name;
};

std::wstring UnicodeText(const UNICODE_STRING& text) {
  return text.Buffer ? std::wstring(text.Buffer, text.Length / sizeof(wchar_t))
                     : std::wstring();
}

HandleKind DescribeHandle(HANDLE owner, USHORT value) {
  HANDLE copy = nullptr;
  if (!DuplicateHandle(owner, reinterpret_cast<HANDLE>(ULONG_PTR{value}),
                       GetCurrentProcess(), &copy, 0, FALSE,
                       DUPLICATE_SAME_ACCESS)) {
    return {L"?", L""};
  }
  UniqueHandle held(copy);
  HandleKind kind;
  alignas(8) unsigned char buffer[4096];
  ULONG got = 0;
  if (NtQueryObject(copy, ObjectTypeInformation, buffer, sizeof buffer, &got) ==
      0) {
    kind.type = UnicodeText(
        reinterpret_cast<const PUBLIC_OBJECT_TYPE_INFORMATION*>(buffer)
            ->TypeName);
  }
  // Asking a pipe's name may block on Windows; under Wine it answers.
  constexpr auto kObjectNameInformation =
      static_cast<OBJECT_INFORMATION_CLASS>(1);
  if (NtQueryObject(copy, kObjectNameInformation, buffer, sizeof buffer,
                    &got) == 0) {
    kind.name = UnicodeText(
        reinterpret_cast<const OBJECT_NAME_INFORMATION*>(buffer)->Name);
  }
  // A thread has no name: which thread it is, and whether it still runs.
  if (kind.type == L"Thread" && kind.name.empty()) {
    DWORD code = 0;
    const bool running = GetExitCodeThread(copy, &code) && code == STILL_ACTIVE;
    kind.name = L"tid " + std::to_wstring(GetThreadId(copy)) +
                (running ? L", running" : L", ended");
  }
  return kind;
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
  // The one count of USER objects the soaks judge: the windows where the
  // system counts none (Wine).
  out.Int("user_objects",
          process_counts::CountUserObjectsOrWindows(process.get(), pid));

  // Private bytes as the Windows soaks count them, the committed private
  // pages: Wine's PrivateUsage is a stub that answers 0.
  out.Int("private_bytes",
          process_counts::CountCommittedPrivateBytes(process.get()));
  PROCESS_MEMORY_COUNTERS memory{};
  memory.cb = sizeof memory;
  if (GetProcessMemoryInfo(process.get(), &memory, sizeof memory)) {
    out.Int("working_set", static_cast<int64_t>(memory.WorkingSetSize));
  } else {
    out.Null("working_set");
  }
  return out.str();
}

std::string ListHandles(DWORD pid) {
  UniqueHandle owner(OpenProcess(PROCESS_DUP_HANDLE, FALSE, pid));
  if (!owner) {
    return JsonObject()
        .Str("error", L"cannot open process")
        .Int("code", GetLastError())
        .str();
  }
  std::vector<process_counts::KernelHandle> handles;
  if (!process_counts::ListKernelHandles(pid, &handles))
    return JsonObject().Str("error", L"no system handle list").str();
  std::vector<std::string> items;
  for (const process_counts::KernelHandle& handle : handles) {
    const HandleKind kind = DescribeHandle(owner.get(), handle.value);
    items.push_back(JsonObject()
                        .Int("value", handle.value)
                        .Int("access", handle.access)
                        .Str("type", kind.type)
                        .Str("name", kind.name)
                        .str());
  }
  return JsonObject().Raw("handles", JsonArray(items)).str();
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
