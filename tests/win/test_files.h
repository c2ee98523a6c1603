// A folder of the test's own and the bytes of its files.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "display/settings_record.h"

namespace win_test {

// A fresh, empty folder, removed with the files in it.
class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  // Ends with a backslash, as the program folder does.
  const std::wstring& path() const { return path_; }
  std::wstring operator/(const std::wstring& name) const {
    return path_ + name;
  }
  // The names of the files and folders in it.
  std::vector<std::wstring> Names() const;

 private:
  std::wstring path_;
};

// The file's bytes; "<missing>" when it does not exist, "<unreadable>" when
// it cannot be opened for another reason.
std::string ReadBytes(const std::wstring& path);
// Replaces the file with exactly these bytes (read-only or not).
void WriteBytes(const std::wstring& path, const std::string& bytes);
std::string RecordBytes(const SettingsRecord& record);
// The record a window at `r` saves, drawing in `colour` and `font`.
SettingsRecord RecordOf(const RECT& r, COLORREF colour, const LOGFONTW& font);

}  // namespace win_test
