// The right-button handler of a display window: the settings dialog and the
// application of its result.
#pragma once

class CHorixDlg;

void ShowSettings(CHorixDlg& window);
