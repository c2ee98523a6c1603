#include "win/app_message_box.h"

#include <atomic>

#include "win/module.h"

namespace win {

namespace {

std::atomic<MessageBoxFunction> g_messageBoxFunction{nullptr};

}  // namespace

void AppMessageBox(HWND owner, const std::wstring& text) {
  const MessageBoxFunction show = g_messageBoxFunction.load();
  (show ? show : &MessageBoxW)(owner, text.c_str(), ApplicationName().c_str(),
                               MB_OK | MB_ICONWARNING);
}

MessageBoxFunction SetMessageBoxFunction(MessageBoxFunction function) {
  return g_messageBoxFunction.exchange(function);
}

}  // namespace win
