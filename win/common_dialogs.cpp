#include "win/common_dialogs.h"

#include "win/system_library.h"

namespace win {

namespace {

using ChooseFontFunction = BOOL(WINAPI*)(CHOOSEFONTW*);
using ChooseColourFunction = BOOL(WINAPI*)(CHOOSECOLORW*);

struct Choosers {
  ChooseFontFunction chooseFont = nullptr;
  ChooseColourFunction chooseColour = nullptr;
};

INIT_ONCE g_loadOnce = INIT_ONCE_STATIC_INIT;
Choosers g_choosers;

// Loads the library once for the life of the process; every display
// thread may open a chooser.
BOOL CALLBACK LoadChoosers(INIT_ONCE*, void*, void**) {
  const HMODULE library = LoadSystemLibrary(L"comdlg32.dll");
  if (library) {
    g_choosers.chooseFont = reinterpret_cast<ChooseFontFunction>(
        reinterpret_cast<void*>(GetProcAddress(library, "ChooseFontW")));
    g_choosers.chooseColour = reinterpret_cast<ChooseColourFunction>(
        reinterpret_cast<void*>(GetProcAddress(library, "ChooseColorW")));
  }
  return TRUE;
}

const Choosers& LoadedChoosers() {
  InitOnceExecuteOnce(&g_loadOnce, &LoadChoosers, nullptr, nullptr);
  return g_choosers;
}

}  // namespace

BOOL OpenFontChooser(CHOOSEFONTW* choice) {
  const ChooseFontFunction choose = LoadedChoosers().chooseFont;
  return choose ? choose(choice) : FALSE;
}

BOOL OpenColourChooser(CHOOSECOLORW* choice) {
  const ChooseColourFunction choose = LoadedChoosers().chooseColour;
  return choose ? choose(choice) : FALSE;
}

}  // namespace win
