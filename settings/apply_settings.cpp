#include "settings/apply_settings.h"

#include "display/display_window.h"
#include "display/failure_report.h"
#include "time/shared_target.h"
#include "time/target_file.h"
#include "win/file_error.h"

namespace settings {

namespace {

// The nearest colour to white that the colour key leaves visible.
constexpr COLORREF kNearWhite = RGB(254, 254, 254);

}  // namespace

COLORREF TextColourFor(COLORREF chosen) {
  return chosen == kKeyColour ? kNearWhite : chosen;
}

void ApplySettings(DisplayWindow& window, SharedTarget& target,
                   const std::wstring& targetPath,
                   const SettingsChoice& chosen) {
  const TargetTime chosenTarget =
      CombineDateAndTime(chosen.datePart, chosen.timePart);
  // A target that only stood in for an unreadable T.dat, confirmed with
  // the pickers left alone, is no choice of the user's: the saved target
  // keeps its bytes, and still replaces the stand-in once it can be read.
  const bool keptStandIn = chosen.standIn &&
                           chosenTarget.status == chosen.standIn->status &&
                           chosenTarget.date == chosen.standIn->date;
  if (!keptStandIn) {
    target.Store(chosenTarget);
    try {
      WriteTargetFile(targetPath, chosenTarget);
    } catch (const win::FileError& error) {
      ShowSaveFailed(window.hwnd());
      ShowFileError(window.hwnd(), error);
    }
  }

  WindowStyle style;
  style.font = chosen.font;
  style.textColour = TextColourFor(chosen.textColour);
  window.ApplyStyle(style);
}

}  // namespace settings
