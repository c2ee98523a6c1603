// The right-button handler of a display window: the settings dialog and the
// application of its result.
#pragma once

#include <string>

class DisplayWindow;
class SharedTarget;

namespace settings {

// Opens the settings dialog, owned by `window`, seeded with the window's
// font and colour and `target`; when it is confirmed, applies the result
// (see settings/apply_settings.h), storing the new target in `target` and
// writing it to `targetPath`. Returns when the dialog has closed and the
// result, if any, is applied; the caller then passes the button press on to the
// window's default handling.
void ShowSettings(DisplayWindow& window, SharedTarget& target,
                  const std::wstring& targetPath);

}  // namespace settings
