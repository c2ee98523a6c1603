#include "display/failure_report.h"

#include "res/resource.h"
#include "win/app_message_box.h"
#include "win/module.h"

std::wstring SaveFailedText() { return win::ResourceString(IDS_SAVE_FAILED); }

std::wstring FileErrorText(const win::FileError& error) {
  std::wstring text = win::ResourceString(IDS_FILE_ERROR_GENERIC +
                                          static_cast<unsigned>(error.kind()));
  const auto at = text.find(L"%1");
  if (at != std::wstring::npos) text.replace(at, 2, error.path());
  return text;
}

void ShowSaveFailed(HWND owner) { win::AppMessageBox(owner, SaveFailedText()); }

void ShowFileError(HWND owner, const win::FileError& error) {
  win::AppMessageBox(owner, FileErrorText(error));
}
