#include "win/dialog.h"

#include "win/unique_gdi.h"

namespace win {

namespace {

// Messages whose answer a dialog procedure returns itself instead of
// through DWLP_MSGRESULT.
bool AnswersDirectly(UINT msg) {
  switch (msg) {
    case WM_CHARTOITEM:
    case WM_COMPAREITEM:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORMSGBOX:
    case WM_CTLCOLORSCROLLBAR:
    case WM_CTLCOLORSTATIC:
    case WM_INITDIALOG:
    case WM_QUERYDRAGICON:
    case WM_VKEYTOITEM:
      return true;
    default:
      return false;
  }
}

}  // namespace

Dialog* Dialog::FromHandle(HWND hwnd) {
  return reinterpret_cast<Dialog*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
}

INT_PTR Dialog::DoModal(HWND owner) {
  return DialogBoxParamW(GetModuleHandleW(nullptr),
                         MAKEINTRESOURCEW(templateId_), owner, &DialogProc,
                         reinterpret_cast<LPARAM>(this));
}

void Dialog::SetBackgroundColor(COLORREF colour, bool repaint) {
  hasBackground_ = true;
  background_ = colour;
  if (repaint && hwnd_) InvalidateRect(hwnd_, nullptr, TRUE);
}

INT_PTR CALLBACK Dialog::DialogProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  Dialog* self;
  if (msg == WM_INITDIALOG) {
    self = reinterpret_cast<Dialog*>(lp);
    self->hwnd_ = hwnd;
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
  } else {
    self = reinterpret_cast<Dialog*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  }
  if (!self) return FALSE;
  const INT_PTR handled = self->Dispatch(msg, wp, lp);
  if (msg == WM_NCDESTROY) {
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
    self->hwnd_ = nullptr;
  }
  return handled;
}

INT_PTR Dialog::Dispatch(UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_INITDIALOG:
      return OnInitDialog();
    case WM_COMMAND: {
      const WORD id = LOWORD(wp);
      const WORD code = HIWORD(wp);
      const HWND control = reinterpret_cast<HWND>(lp);
      if (OnCommand(id, code, control)) return TRUE;
      if (id == IDOK && (code == BN_CLICKED || control == nullptr)) {
        OnOK();
        return TRUE;
      }
      if (id == IDCANCEL && (code == BN_CLICKED || control == nullptr)) {
        OnCancel();
        return TRUE;
      }
      return FALSE;
    }
    case WM_NOTIFY: {
      LRESULT result = 0;
      if (OnNotify(*reinterpret_cast<const NMHDR*>(lp), result)) {
        return Answer(result);
      }
      break;
    }
    case WM_ERASEBKGND:
      if (hasBackground_) {
        if (!PaintCoversClient()) {
          RECT rc;
          GetClientRect(hwnd_, &rc);
          const unique_hbrush brush(CreateSolidBrush(background_));
          FillRect(reinterpret_cast<HDC>(wp), &rc, brush.get());
        }
        return Answer(TRUE);
      }
      break;
    default:
      break;
  }
  LRESULT result = 0;
  if (OnMessage(msg, wp, lp, result)) {
    if (AnswersDirectly(msg)) return static_cast<INT_PTR>(result);
    return Answer(result);
  }
  return FALSE;
}

INT_PTR Dialog::Answer(LRESULT result) {
  // The dialog manager sets DWLP_MSGRESULT to 0 before it calls the dialog
  // procedure, so most answers are there already, and a paint then makes
  // one call less into the window system. It is written only when it
  // differs: a message sent to the dialog from within the handler may have
  // left another value.
  if (GetWindowLongPtrW(hwnd_, DWLP_MSGRESULT) != result) {
    SetWindowLongPtrW(hwnd_, DWLP_MSGRESULT, result);
  }
  return TRUE;
}

}  // namespace win
