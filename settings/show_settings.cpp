#include "settings/show_settings.h"

#include "display/display_window.h"
#include "settings/apply_settings.h"
#include "settings/settings_dialog.h"
#include "time/shared_target.h"

void ShowSettings(CHorixDlg& window) {
  CDlgSet dialog;

  // Seeded from the window and from one copy of the shared target; both
  // pickers get the same value, status included.
  dialog.m_textColour = window.m_textColour;
  dialog.m_logFont = window.m_font.GetLogFont();
  const TargetTime target = LoadSharedTarget();
  dialog.m_datePart = target;
  dialog.m_timePart = target;

  // Owned by the window, which stays disabled while the dialog is open.
  // Anything but IDOK (a dialog that could not be shown included) is a
  // cancel: a font or colour chosen in it goes with the dialog.
  if (dialog.DoModal(window.hwnd()) != IDOK) return;

  settings::ConfirmedSettings confirmed;
  confirmed.logFont = dialog.m_logFont;
  confirmed.textColour = dialog.m_textColour;
  confirmed.datePart = dialog.m_datePart;
  confirmed.timePart = dialog.m_timePart;
  settings::ApplySettings(window, confirmed);
}
