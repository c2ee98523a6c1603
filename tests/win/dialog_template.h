// Dialog templates as they are stored in a program's resources: the
// extended template (DLGTEMPLATEEX) and its items, read field by field.
#pragma once

#include <windows.h>

#include <cstddef>
#include <string>
#include <vector>

namespace win_test {

struct ItemTemplate {
  DWORD exStyle = 0, style = 0;
  short x = 0, y = 0, cx = 0, cy = 0;
  DWORD id = 0;
  std::wstring className;  // lower case; predefined classes by name
  std::wstring text;
};

struct DialogTemplate {
  WORD version = 0, signature = 0;
  DWORD exStyle = 0, style = 0;
  short x = 0, y = 0, cx = 0, cy = 0;
  std::wstring menu, className, caption;
  WORD pointSize = 0, weight = 0;
  BYTE italic = 0, charSet = 0;
  std::wstring typeface;
  std::vector<ItemTemplate> items;
};

// Reads an extended template; a template that ends early fails the test.
DialogTemplate ReadDialogTemplate(const BYTE* data, size_t size);

// Template `id` of this program in simplified Chinese, read; fails the test
// when there is none.
DialogTemplate ProgramDialogTemplate(WORD id);

}  // namespace win_test
