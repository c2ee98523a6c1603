// A dialog built from a resource template and run modally. Derived classes
// override the handlers they need; the object is bound to its HWND from
// WM_INITDIALOG to WM_NCDESTROY through GWLP_USERDATA, so dialogs on several
// threads need no shared table and no lock.
#pragma once

#include <windows.h>

namespace win {

class Dialog {
 public:
  explicit Dialog(UINT templateId) : templateId_(templateId) {}
  virtual ~Dialog() = default;
  Dialog(const Dialog&) = delete;
  Dialog& operator=(const Dialog&) = delete;

  // Runs the dialog modally. Returns the EndDialog result, or -1 when the
  // dialog could not be created.
  INT_PTR DoModal(HWND owner = nullptr);

  HWND hwnd() const { return hwnd_; }
  // The dialog bound to `hwnd`, a window of a Dialog; null before
  // WM_INITDIALOG and after WM_NCDESTROY.
  static Dialog* FromHandle(HWND hwnd);
  void EndDialog(INT_PTR result) { ::EndDialog(hwnd_, result); }

  // The colour WM_ERASEBKGND fills the client area with; none by default.
  // Not filled while PaintCoversClient().
  void SetBackgroundColor(COLORREF colour, bool repaint = true);

 protected:
  // Called from WM_INITDIALOG; TRUE lets the system set the default focus.
  virtual BOOL OnInitDialog() { return TRUE; }
  // IDOK and IDCANCEL commands (Enter, Escape, the close box).
  virtual void OnOK() { EndDialog(IDOK); }
  virtual void OnCancel() { EndDialog(IDCANCEL); }
  // Other WM_COMMAND notifications; true when handled.
  virtual bool OnCommand(WORD /*id*/, WORD /*code*/, HWND /*control*/) {
    return false;
  }
  // WM_NOTIFY from a control. Return true and set `result` to handle it.
  virtual bool OnNotify(const NMHDR& /*header*/, LRESULT& /*result*/) {
    return false;
  }
  // Every other message. Return true and set `result` (the value for
  // DWLP_MSGRESULT) to handle it; false passes it to the default handling.
  virtual bool OnMessage(UINT /*msg*/, WPARAM /*wp*/, LPARAM /*lp*/,
                         LRESULT& /*result*/) {
    return false;
  }
  // True while WM_PAINT draws every pixel of the client area: the
  // background is then not filled first (the paint would cover it at
  // once), and WM_ERASEBKGND only answers that it is done.
  virtual bool PaintCoversClient() const { return false; }

 private:
  static INT_PTR CALLBACK DialogProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
  INT_PTR Dispatch(UINT msg, WPARAM wp, LPARAM lp);
  // The handled message's result for DWLP_MSGRESULT; returns TRUE.
  INT_PTR Answer(LRESULT result);

  UINT templateId_;
  HWND hwnd_ = nullptr;
  bool hasBackground_ = false;
  COLORREF background_ = 0;
};

}  // namespace win
