/*
 * Asks a date-and-time picker in another process for its value. DTM_GETSYSTEMTIME writes through a
 * pointer that is used in the picker's own process, and Windows does not translate it, so the
 * SYSTEMTIME must live there. The steps are to allocate a block in that process, send the message,
 * then copy the block back.
 */
#include "tests/e2e/probe/picker.h"

#include <commctrl.h>

#include "tests/e2e/probe/json.h"

namespace probe {

namespace {

std::string Error(const wchar_t* text) {
  return JsonObject().Str("error", text).Int("code", GetLastError()).str();
}

// A block of memory in another process, freed with it.
class RemoteBlock {
 public:
  RemoteBlock(HANDLE process, SIZE_T size)
      : process_(process),
        address_(VirtualAllocEx(process, nullptr, size,
                                MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE)) {}
  ~RemoteBlock() {
    // MEM_RELEASE requires a size of 0 and frees the whole reservation.
    if (address_) VirtualFreeEx(process_, address_, 0, MEM_RELEASE);
  }
  // A copy would free the same remote address twice.
  RemoteBlock(const RemoteBlock&) = delete;
  RemoteBlock& operator=(const RemoteBlock&) = delete;
  void* get() const { return address_; }

 private:
  HANDLE process_;
  void* address_;
};

}  // namespace

std::string PickerTime(HWND picker) {
  DWORD pid = 0;
  GetWindowThreadProcessId(picker, &pid);
  const HANDLE process = OpenProcess(
      PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE, pid);
  if (!process) return Error(L"cannot open the picker's process");
  std::string answer;
  {
    // The inner scope makes the block's destructor run before CloseHandle, while the process
    // handle it needs is still open.
    RemoteBlock block(process, sizeof(SYSTEMTIME));
    DWORD_PTR result = 0;
    SYSTEMTIME st{};
    if (!block.get()) {
      answer = Error(L"cannot place a SYSTEMTIME in the picker's process");
    } else if (!SendMessageTimeoutW(picker, DTM_GETSYSTEMTIME, 0,
                                    reinterpret_cast<LPARAM>(block.get()),
                                    SMTO_ABORTIFHUNG, 3000, &result)) {
      answer = Error(L"the picker did not answer");
    } else if (result != GDT_VALID) {
      // A picker with no date set is a normal answer, not an error, so the probe still exits with
      // 0.
      answer = JsonObject().Bool("valid", false).str();
    } else if (!ReadProcessMemory(process, block.get(), &st, sizeof st,
                                  nullptr)) {
      answer = Error(L"cannot read the picker's answer");
    } else {
      answer = JsonObject()
                   .Bool("valid", true)
                   .Int("year", st.wYear)
                   .Int("month", st.wMonth)
                   .Int("day", st.wDay)
                   .Int("hour", st.wHour)
                   .Int("minute", st.wMinute)
                   .Int("second", st.wSecond)
                   .str();
    }
  }
  CloseHandle(process);
  return answer;
}

}  // namespace probe
