#include "settings/settings_dialog.h"

#include <commctrl.h>

#include "res/resource.h"
#include "settings/centre_over_owner.h"
#include "settings/choosers.h"
#include "settings/picker_time.h"

CDlgSet::CDlgSet(const settings::SettingsChoice& start)
    : win::Dialog(IDD_DLG_SET), choice_(start) {
  // The template holds two date-and-time pickers; make sure their window
  // class is registered before the dialog is created.
  INITCOMMONCONTROLSEX classes = {sizeof(classes), ICC_DATE_CLASSES};
  InitCommonControlsEx(&classes);
}

BOOL CDlgSet::OnInitDialog() {
  settings::CentreOverOwner(hwnd());
  DoDataExchange(false);
  return TRUE;
}

void CDlgSet::OnOK() {
  DoDataExchange(true);
  EndDialog(IDOK);
}

bool CDlgSet::OnCommand(WORD id, WORD code, HWND /*control*/) {
  if (code != BN_CLICKED) return false;
  switch (id) {
    case IDC_FONT_BUTTON:
      OnFontButton();
      return true;
    case IDC_COLOUR_BUTTON:
      OnColourButton();
      return true;
    default:
      return false;
  }
}

void CDlgSet::OnFontButton() { settings::ChooseFontFor(hwnd(), choice_.font); }

void CDlgSet::OnColourButton() {
  settings::ChooseColourFor(hwnd(), choice_.textColour);
}

void CDlgSet::DoDataExchange(bool saveAndValidate) {
  const HWND datePicker = GetDlgItem(hwnd(), IDC_DATE_PICKER);
  const HWND timePicker = GetDlgItem(hwnd(), IDC_TIME_PICKER);
  if (saveAndValidate) {
    choice_.datePart = settings::GetPickerTime(datePicker);
    choice_.timePart = settings::GetPickerTime(timePicker);
  } else {
    settings::SetDatePicker(datePicker, choice_.datePart);
    settings::SetTimePicker(timePicker, choice_.timePart);
  }
}
