// The font and colour choosers of the common dialog library. The library
// is loaded from the system folder the first time a chooser opens, not at
// start-up: most runs never open one, and under Wine loading it maps the
// shell and the printing stack with it.
#pragma once

#include <windows.h>

#include <commdlg.h>

namespace win {

// As ChooseFontW and ChooseColorW. FALSE, as if cancelled, when the library
// cannot be loaded.
BOOL OpenFontChooser(CHOOSEFONTW* choice);
BOOL OpenColourChooser(CHOOSECOLORW* choice);

}  // namespace win
