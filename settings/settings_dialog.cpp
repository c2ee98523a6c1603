/*
 * Runs the settings dialog on a private copy of the choice. Opening it loads the pickers and
 * records what each then holds; OK compares against those records and copies back just the pickers
 * that count. The font and colour buttons work differently, writing to the copy as soon as their
 * chooser is confirmed.
 */
#include "settings/settings_dialog.h"

#include <commctrl.h>

#include "res/resource.h"
#include "settings/centre_over_owner.h"
#include "settings/choosers.h"
#include "settings/picker_time.h"

SettingsDialog::SettingsDialog(const settings::SettingsChoice& start)
    : win::Dialog(IDD_DLG_SET), choice_(start) {
  // The template holds two date-and-time pickers; make sure their window
  // class is registered before the dialog is created.
  INITCOMMONCONTROLSEX classes = {sizeof(classes), ICC_DATE_CLASSES};
  InitCommonControlsEx(&classes);
}

BOOL SettingsDialog::OnInitDialog() {
  settings::CentreOverOwner(hwnd());
  DoDataExchange(false);
  return TRUE;
}

void SettingsDialog::OnOK() {
  DoDataExchange(true);
  EndDialog(IDOK);
}

bool SettingsDialog::OnCommand(WORD id, WORD code, HWND /*control*/) {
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

bool SettingsDialog::OnNotify(const NMHDR& header, LRESULT& result) {
  // Loading the pickers is no change of the user's.
  if (header.code != DTN_DATETIMECHANGE || !loaded_) return false;
  // The mark is not cleared again, so a picker changed and then set back by hand still counts as
  // changed.
  if (header.idFrom == IDC_DATE_PICKER) dateEdit_.notified = true;
  if (header.idFrom == IDC_TIME_PICKER) timeEdit_.notified = true;
  result = 0;
  return true;
}

void SettingsDialog::OnFontButton() {
  settings::ChooseFontFor(hwnd(), choice_.font);
}

void SettingsDialog::OnColourButton() {
  settings::ChooseColourFor(hwnd(), choice_.textColour);
}

bool SettingsDialog::Counts(HWND picker, const PickerEdit& edit,
                            const TargetTime& start) const {
  SYSTEMTIME parts;
  // Without calendar parts there is no starting value worth keeping, so the picker's value is
  // taken even if untouched.
  if (!settings::ToSystemTime(start, parts)) return true;
  if (edit.notified) return true;
  // A change that came without a notification still shows in the value.
  const TargetTime now = settings::GetPickerTime(picker);
  return now.status != edit.loaded.status || now.date != edit.loaded.date;
}

void SettingsDialog::DoDataExchange(bool saveAndValidate) {
  const HWND datePicker = GetDlgItem(hwnd(), IDC_DATE_PICKER);
  const HWND timePicker = GetDlgItem(hwnd(), IDC_TIME_PICKER);
  if (saveAndValidate) {
    // An untouched picker may hold a substitute, such as today's date behind the time; skipping it
    // keeps the starting part unaltered.
    if (Counts(datePicker, dateEdit_, choice_.datePart)) {
      choice_.datePart = settings::GetPickerTime(datePicker);
    }
    if (Counts(timePicker, timeEdit_, choice_.timePart)) {
      choice_.timePart = settings::GetPickerTime(timePicker);
    }
  } else {
    settings::SetDatePicker(datePicker, choice_.datePart);
    settings::SetTimePicker(timePicker, choice_.timePart);
    // The baseline is read from the picker, not taken from choice_: where the picker holds a
    // substitute, comparing with the starting value would look like a user's change.
    dateEdit_ = PickerEdit{settings::GetPickerTime(datePicker)};
    timeEdit_ = PickerEdit{settings::GetPickerTime(timePicker)};
    // Set last, so that notifications sent while the pickers are being filled are ignored by
    // OnNotify.
    loaded_ = true;
  }
}
