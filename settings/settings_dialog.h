// The settings dialog (template 132): target date and time of day, and the
// font and text colour of the display window that opened it. It edits its
// own copy of one SettingsChoice; the caller reads it after IDOK and
// decides what to apply.
//
// A picker counts only once the user has changed it. One left alone gives
// back the part of the starting value it was given, even where it could
// not show that part (a date before its first one), so an OK that touches
// neither picker keeps the target whole. A starting value with no calendar
// parts (Invalid) leaves both pickers on now, and OK takes what they show.
#pragma once

#include <windows.h>

#include "settings/settings_choice.h"
#include "win/dialog.h"

class SettingsDialog : public win::Dialog {
 public:
  // The pickers start on `start`'s date and time of day, the choosers on its
  // font and colour.
  explicit SettingsDialog(const settings::SettingsChoice& start);

  // The value as edited so far. After IDOK: datePart is the date picker's
  // value if the user changed that picker, else the starting datePart; the
  // same for timePart and the time picker.
  const settings::SettingsChoice& choice() const { return choice_; }

 protected:
  // Centres the dialog over its owner and loads the pickers; the system then
  // puts the focus on the first tab stop, the OK button.
  BOOL OnInitDialog() override;
  // Reads back the pickers that count, then ends with IDOK.
  void OnOK() override;
  bool OnCommand(WORD id, WORD code, HWND control) override;
  // Notes the pickers' change notifications.
  bool OnNotify(const NMHDR& header, LRESULT& result) override;

 private:
  // What the dialog knows of one picker: the value it held once loaded,
  // and whether it has reported a change since.
  struct PickerEdit {
    TargetTime loaded;
    bool notified = false;
  };

  void OnFontButton();
  void OnColourButton();
  void DoDataExchange(bool saveAndValidate);
  // Whether the picker's value replaces `start`, its part of the starting
  // value: when the user changed it, or when `start` has no calendar parts.
  bool Counts(HWND picker, const PickerEdit& edit,
              const TargetTime& start) const;

  settings::SettingsChoice choice_;
  PickerEdit dateEdit_;
  PickerEdit timeEdit_;
  bool loaded_ = false;  // the pickers hold the starting value
};
