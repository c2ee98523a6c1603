#include "tests/e2e/probe/process_info.h"

#include <psapi.h>
#include <winternl.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "tests/e2e/probe/json.h"
#include "tests/e2e/probe/window_info.h"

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

// The GDI handle table a process keeps for itself, as Wine lays it out
// (one 24-byte entry per handle, 0x10000 entries, the entry's type byte at
// offset 14 and zero while the slot is free). Windows keeps a table at the
// same place in the PEB but in another layout; GetGuiResources answers
// there, so this route is only taken where GetGuiResources is a stub.
constexpr size_t kGdiEntrySize = 24;
constexpr size_t kGdiEntryTypeOffset = 14;
constexpr size_t kGdiEntries = 0x10000;
#ifdef _WIN64
constexpr size_t kPebGdiTableOffset = 0xF8;
#else
constexpr size_t kPebGdiTableOffset = 0x94;
#endif

// Counts live GDI objects by type, or returns false.
bool CountGdiFromTable(HANDLE process, std::map<int, int64_t>* byType,
                       int64_t* total) {
  PROCESS_BASIC_INFORMATION basic{};
  if (NtQueryInformationProcess(process, ProcessBasicInformation, &basic,
                                sizeof basic, nullptr) != 0)
    return false;
  ULONG_PTR table = 0;
  SIZE_T got = 0;
  if (!ReadProcessMemory(process,
                         static_cast<const char*>(
                             static_cast<const void*>(basic.PebBaseAddress)) +
                             kPebGdiTableOffset,
                         &table, sizeof table, &got) ||
      got != sizeof table || table == 0) {
    return false;
  }
  // Read in slices: a slice that cannot be read ends the table.
  constexpr size_t kSliceEntries = 4096;
  std::vector<unsigned char> slice(kSliceEntries * kGdiEntrySize);
  *total = 0;
  for (size_t first = 0; first < kGdiEntries; first += kSliceEntries) {
    if (!ReadProcessMemory(
            process,
            reinterpret_cast<const void*>(table + first * kGdiEntrySize),
            slice.data(), slice.size(), &got) ||
        got != slice.size()) {
      if (first == 0) return false;
      break;
    }
    for (size_t i = 0; i < kSliceEntries; ++i) {
      const int type = slice[i * kGdiEntrySize + kGdiEntryTypeOffset];
      if (type != 0) {
        ++(*byType)[type];
        ++*total;
      }
    }
  }
  return true;
}

// The kernel handles a process holds, from the system-wide handle list
// (where GetProcessHandleCount is a stub), or -1.
int64_t CountHandlesFromSystemList(DWORD pid) {
  constexpr NTSTATUS kInfoLengthMismatch = static_cast<NTSTATUS>(0xC0000004L);
  std::vector<unsigned char> buffer(1 << 16);
  for (int attempt = 0; attempt < 16; ++attempt) {
    ULONG needed = 0;
    const NTSTATUS status =
        NtQuerySystemInformation(SystemHandleInformation, buffer.data(),
                                 static_cast<ULONG>(buffer.size()), &needed);
    if (status == kInfoLengthMismatch) {
      buffer.resize(std::max<size_t>(buffer.size() * 2, needed + 4096));
      continue;
    }
    if (status != 0) return -1;
    const auto* list =
        reinterpret_cast<const SYSTEM_HANDLE_INFORMATION*>(buffer.data());
    int64_t count = 0;
    for (ULONG i = 0; i < list->Count; ++i) {
      if (list->Handle[i].OwnerPid == pid) ++count;
    }
    return count;
  }
  return -1;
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
  if (NtQueryObject(copy, ObjectTypeInformation, buffer, sizeof buffer,
                    &got) == 0) {
    kind.type = UnicodeText(
        reinterpret_cast<const PUBLIC_OBJECT_TYPE_INFORMATION*>(buffer)
            ->TypeName);
  }
  // Asking a pipe's name may block on Windows; under Wine it answers.
  constexpr auto kObjectNameInformation = static_cast<OBJECT_INFORMATION_CLASS>(1);
  if (NtQueryObject(copy, kObjectNameInformation, buffer, sizeof buffer,
                    &got) == 0) {
    kind.name = UnicodeText(
        reinterpret_cast<const OBJECT_NAME_INFORMATION*>(buffer)->Name);
  }
  // A thread has no name: which thread it is, and whether it still runs.
  if (kind.type == L"Thread" && kind.name.empty()) {
    DWORD code = 0;
    const bool running =
        GetExitCodeThread(copy, &code) && code == STILL_ACTIVE;
    kind.name = L"tid " + std::to_wstring(GetThreadId(copy)) +
                (running ? L", running" : L", ended");
  }
  return kind;
}

int64_t CountWindowsOf(DWORD pid) {
  int64_t count = 0;
  for (HWND top : TopLevelWindows()) {
    DWORD owner = 0;
    GetWindowThreadProcessId(top, &owner);
    if (owner != pid) continue;
    count += 1 + static_cast<int64_t>(ChildWindows(top).size());
  }
  return count;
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

  DWORD handles = 0;
  if (GetProcessHandleCount(process.get(), &handles) && handles != 0) {
    out.Int("handles", handles);
  } else if (const int64_t listed = CountHandlesFromSystemList(pid);
             listed > 0) {
    out.Int("handles", listed);
  } else {
    out.Null("handles");
  }

  const DWORD gdi = GetGuiResources(process.get(), GR_GDIOBJECTS);
  std::map<int, int64_t> byType;
  int64_t tableTotal = 0;
  if (gdi != 0) {
    out.Int("gdi", gdi).Str("gdi_source", L"GetGuiResources").Null("gdi_types");
  } else if (CountGdiFromTable(process.get(), &byType, &tableTotal)) {
    JsonObject types;
    for (const auto& [type, n] : byType)
      types.Int(std::to_string(type).c_str(), n);
    out.Int("gdi", tableTotal)
        .Str("gdi_source", L"handle table")
        .Raw("gdi_types", types.str());
  } else {
    out.Null("gdi").Null("gdi_source").Null("gdi_types");
  }

  const DWORD user = GetGuiResources(process.get(), GR_USEROBJECTS);
  if (user != 0) {
    out.Int("user", user);
  } else {
    out.Null("user");
  }
  out.Int("windows", CountWindowsOf(pid));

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

std::string ListHandles(DWORD pid) {
  UniqueHandle owner(OpenProcess(PROCESS_DUP_HANDLE, FALSE, pid));
  if (!owner) {
    return JsonObject()
        .Str("error", L"cannot open process")
        .Int("code", GetLastError())
        .str();
  }
  constexpr NTSTATUS kInfoLengthMismatch = static_cast<NTSTATUS>(0xC0000004L);
  std::vector<unsigned char> buffer(1 << 16);
  for (int attempt = 0; attempt < 16; ++attempt) {
    ULONG needed = 0;
    const NTSTATUS status =
        NtQuerySystemInformation(SystemHandleInformation, buffer.data(),
                                 static_cast<ULONG>(buffer.size()), &needed);
    if (status == kInfoLengthMismatch) {
      buffer.resize(std::max<size_t>(buffer.size() * 2, needed + 4096));
      continue;
    }
    if (status != 0) {
      return JsonObject()
          .Str("error", L"NtQuerySystemInformation failed")
          .Int("code", status)
          .str();
    }
    const auto* list =
        reinterpret_cast<const SYSTEM_HANDLE_INFORMATION*>(buffer.data());
    std::vector<std::string> items;
    for (ULONG i = 0; i < list->Count; ++i) {
      const SYSTEM_HANDLE_ENTRY& entry = list->Handle[i];
      if (entry.OwnerPid != pid) continue;
      const HandleKind kind = DescribeHandle(owner.get(), entry.HandleValue);
      items.push_back(JsonObject()
                          .Int("value", entry.HandleValue)
                          .Int("access", entry.AccessMask)
                          .Str("type", kind.type)
                          .Str("name", kind.name)
                          .str());
    }
    return JsonObject().Raw("handles", JsonArray(items)).str();
  }
  return JsonObject().Str("error", L"the handle list kept growing").str();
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
