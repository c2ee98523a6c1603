// The settings dialog (template 132): target date and time of day, and the
// font and text colour of the display window that opened it. It edits its
// own copy of one SettingsChoice; the caller reads it after IDOK and
// decides what to apply.
#pragma once

#include <windows.h>

#include "settings/settings_choice.h"
#include "win/dialog.h"

class CDlgSet : public win::Dialog {
 public:
  // The pickers start on `start`'s date and time of day, the choosers on its
  // font and colour.
  explicit CDlgSet(const settings::SettingsChoice& start);

  // The value as edited so far; after IDOK it holds what both pickers show.
  const settings::SettingsChoice& choice() const { return choice_; }

 protected:
  // Centres the dialog over its owner and loads the pickers; the system then
  // puts the focus on the first tab stop, the OK button.
  BOOL OnInitDialog() override;
  // Reads both pickers back, then ends with IDOK.
  void OnOK() override;
  bool OnCommand(WORD id, WORD code, HWND control) override;

 private:
  void OnFontButton();
  void OnColourButton();
  void DoDataExchange(bool saveAndValidate);

  settings::SettingsChoice choice_;
};
