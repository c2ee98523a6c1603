#include "win/app_message_box.h"

#include "win/module.h"

namespace win {

void AppMessageBox(HWND owner, const std::wstring& text) {
  MessageBoxW(owner, text.c_str(), ApplicationName().c_str(),
              MB_OK | MB_ICONWARNING);
}

}  // namespace win
