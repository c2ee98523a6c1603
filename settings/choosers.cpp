#include "settings/choosers.h"

#include "settings/custom_colours.h"
#include "win/common_dialogs.h"

namespace settings {

bool ChooseFontFor(HWND owner, LOGFONTW& logFont) {
  LOGFONTW chosen = logFont;
  CHOOSEFONTW cf = {};
  cf.lStructSize = sizeof(cf);
  cf.hwndOwner = owner;
  cf.lpLogFont = &chosen;
  cf.Flags = CF_SCREENFONTS | CF_EFFECTS | CF_INITTOLOGFONTSTRUCT;
  cf.rgbColors = RGB(0, 0, 0);
  if (!win::OpenFontChooser(&cf)) return false;
  logFont = chosen;
  return true;
}

bool ChooseColourFor(HWND owner, COLORREF& colour) {
  const CustomColours before = LoadCustomColours();
  CustomColours custom = before;
  CHOOSECOLORW cc = {};
  cc.lStructSize = sizeof(cc);
  cc.hwndOwner = owner;
  cc.rgbResult = colour;
  cc.lpCustColors = custom.data();
  // Black is where the chooser starts anyway.
  cc.Flags = colour != 0 ? CC_RGBINIT : 0;
  const BOOL confirmed = win::OpenColourChooser(&cc);
  // Custom colours the user added count even when the chooser is cancelled.
  MergeCustomColours(before, custom);
  if (!confirmed) return false;
  colour = cc.rgbResult;
  return true;
}

}  // namespace settings
