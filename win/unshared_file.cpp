/*
 * Opens files with share mode 0 and fills a caller's buffer, looping over short reads.
 */
#include "win/unshared_file.h"

namespace win {

unique_handle OpenWithoutSharing(const std::wstring& path, DWORD access,
                                 DWORD disposition) {
  // On failure CreateFileW returns INVALID_HANDLE_VALUE, which unique_handle already treats as
  // empty.
  return unique_handle(CreateFileW(path.c_str(), access, 0, nullptr,
                                   disposition, FILE_ATTRIBUTE_NORMAL,
                                   nullptr));
}

size_t ReadLeadingBytes(HANDLE file, void* buffer, size_t size) {
  auto* const bytes = static_cast<char*>(buffer);
  size_t total = 0;
  while (total < size) {
    DWORD got = 0;
    // Success with 0 bytes means end of file; without that test the loop would never finish.
    if (!ReadFile(file, bytes + total, static_cast<DWORD>(size - total), &got,
                  nullptr) ||
        got == 0) {
      break;
    }
    total += got;
  }
  return total;
}

}  // namespace win
