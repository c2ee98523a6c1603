#include "settings/show_settings.h"

#include "display/display_window.h"
#include "settings/apply_settings.h"
#include "settings/settings_dialog.h"
#include "time/shared_target.h"
#include "time/target_file.h"

namespace settings {

void ShowSettings(DisplayWindow& window, SharedTarget& target,
                  const std::wstring& targetPath) {
  // A target that stands in for an unreadable T.dat gives way to the saved
  // one if the file can be read now.
  ReadTargetAgain(target, targetPath);
  // Seeded from the window and from one copy of the shared target; both
  // pickers get the same value, status included.
  const WindowStyle style = window.Style();
  SettingsChoice start;
  start.font = style.font;
  start.textColour = style.textColour;
  bool standsIn = false;
  start.datePart = target.Load(&standsIn);
  start.timePart = start.datePart;
  if (standsIn) start.standIn = start.datePart;
  SettingsDialog dialog(start);

  // Owned by the window, which stays disabled while the dialog is open.
  // Anything but IDOK (a dialog that could not be shown included) is a
  // cancel: a font or colour chosen in it goes with the dialog.
  if (dialog.DoModal(window.hwnd()) != IDOK) return;
  ApplySettings(window, target, targetPath, dialog.choice());
}

}  // namespace settings
