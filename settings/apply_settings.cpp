#include "settings/apply_settings.h"

#include "display/display_window.h"
#include "time/shared_target.h"
#include "time/target_file.h"
#include "win/app_message_box.h"
#include "win/file_error.h"

namespace settings {

namespace {

// The nearest colour to white that the colour key leaves visible.
constexpr COLORREF kNearWhite = RGB(254, 254, 254);

}  // namespace

COLORREF TextColourFor(COLORREF chosen) {
  return chosen == KeyColour ? kNearWhite : chosen;
}

void ApplySettings(CHorixDlg& window, const ConfirmedSettings& confirmed) {
  StoreSharedTarget(CombineDateAndTime(confirmed.datePart, confirmed.timePart));
  try {
    WriteTargetFile(window.m_targetPath);
  } catch (const win::FileError& error) {
    win::AppMessageBox(window.hwnd(), win::kSaveFailedText);
    error.ReportError(window.hwnd());
  }

  window.m_textColour = TextColourFor(confirmed.textColour);
  window.m_font.CreateFromLogFont(confirmed.logFont);
  // The number last drawn, in the new style; the next tick draws the
  // number for the new target if it differs.
  window.RenderValue();
  try {
    window.SaveWindowSettings();
  } catch (const win::FileError&) {
    win::AppMessageBox(window.hwnd(), win::kSaveFailedText);
  }
  window.RepaintNow();
}

}  // namespace settings
