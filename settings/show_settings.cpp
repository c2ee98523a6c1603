#include "settings/show_settings.h"

// Placeholder until the settings dialog lands.
void ShowSettings(CHorixDlg&) {}
