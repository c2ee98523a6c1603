// The settings dialog (template 132): target date and time of day, and the
// font and text colour of the display window that opened it. It edits its
// own copies; the caller reads them after IDOK and decides what to apply.
#pragma once

#include <windows.h>

#include "time/target_time.h"
#include "win/dialog.h"

class CDlgSet : public win::Dialog {
 public:
  // Both pickers' values start at Now; the font and colour are left to the
  // caller.
  CDlgSet();

  LOGFONTW m_logFont = {};
  COLORREF m_textColour = 0;
  // Exchanged with the date picker; only its year, month and day are used.
  TargetTime m_datePart;
  // Exchanged with the time picker; only its time of day is used.
  TargetTime m_timePart;

 protected:
  // Centres the dialog over its owner and loads the pickers; the system then
  // puts the focus on the first tab stop, the OK button.
  BOOL OnInitDialog() override;
  // Reads both pickers back, then ends with IDOK.
  void OnOK() override;
  bool OnCommand(WORD id, WORD code, HWND control) override;

  void OnFontButton();
  void OnColourButton();

 private:
  void DoDataExchange(bool saveAndValidate);
};
