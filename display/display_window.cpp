// The display window's life: initialisation, the tick, rendering and the
// mouse. Painting is in display_window_paint.cpp, the settings file in
// window_settings_file.cpp.
#include "display/display_window.h"

#include <windowsx.h>

#include "res/resource.h"
#include "settings/show_settings.h"
#include "time/now.h"
#include "time/remaining.h"
#include "time/shared_target.h"
#include "win/unique_gdi.h"

CHorixDlg::CHorixDlg(TimeUnit unit, std::wstring programFolder)
    : win::Dialog(IDD_HORIX_DIALOG),
      unit_(unit),
      programFolder_(std::move(programFolder)) {
  m_icon = LoadIconW(GetModuleHandleW(nullptr),
                     MAKEINTRESOURCEW(IDR_MAINFRAME));
}

CHorixDlg::~CHorixDlg() = default;

BOOL CHorixDlg::OnInitDialog() {
  const HWND wnd = hwnd();
  SendMessageW(wnd, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(m_icon));
  SendMessageW(wnd, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(m_icon));

  MoveWindow(wnd, 0, 0, GetSystemMetrics(SM_CXSCREEN),
             GetSystemMetrics(SM_CYSCREEN) / 2, TRUE);

  m_targetPath = programFolder_ + L"T.dat";
  m_settingsPath = programFolder_ + TraitsOf(unit_).settingsFile;

  LoadWindowSettings();

  SetLayeredWindowAttributes(wnd, KeyColour, 0, LWA_COLORKEY);
  SetBackgroundColor(KeyColour, true);
  SetTimer(wnd, kTickTimerId, kTickMilliseconds, nullptr);
  return TRUE;
}

bool CHorixDlg::OnMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) {
  switch (msg) {
    case WM_PAINT:
      OnPaint();
      result = 0;
      return true;
    case WM_QUERYDRAGICON:
      result = reinterpret_cast<LRESULT>(OnQueryDragIcon());
      return true;
    // The mouse and timer handlers pass the message on afterwards.
    case WM_RBUTTONDOWN:
      OnRButtonDown();
      return false;
    case WM_MOUSEMOVE:
      OnMouseMove({GET_X_LPARAM(lp), GET_Y_LPARAM(lp)});
      return false;
    case WM_LBUTTONDOWN:
      OnLButtonDown({GET_X_LPARAM(lp), GET_Y_LPARAM(lp)});
      return false;
    case WM_LBUTTONUP:
      OnLButtonUp();
      return false;
    case WM_TIMER:
      OnTimer(static_cast<UINT_PTR>(wp));
      return false;
    default:
      return false;
  }
}

void CHorixDlg::OnTimer(UINT_PTR id) {
  if (id != kTickTimerId) return;
  const TargetTime now = Now();
  const TargetTime target = LoadSharedTarget();
  const int32_t value = ComponentOf(ComputeRemaining(target, now), unit_);
  if (m_lastDrawn && *m_lastDrawn == value) return;
  m_lastDrawn = value;
  m_text = FormatValue(value);
  RenderValue();
  RepaintNow();
}

void CHorixDlg::RenderValue() {
  const int length = static_cast<int>(m_text.size());
  SIZE extent{};
  {
    const win::DibImage::Dc dc = m_image.GetDC();
    const win::unique_select_object font(dc.get(), m_font.get());
    GetTextExtentPoint32W(dc.get(), m_text.c_str(), length, &extent);
  }

  m_image.Destroy();
  m_image.Create(extent.cx + 5, extent.cy);

  if (!m_image.IsNull()) {
    const win::DibImage::Dc dc = m_image.GetDC();
    SetBkMode(dc.get(), TRANSPARENT);
    SetBkColor(dc.get(), KeyColour);
    SetROP2(dc.get(), R2_COPYPEN);
    const RECT all{0, 0, m_image.width(), m_image.height()};
    ExtTextOutW(dc.get(), 0, 0, ETO_OPAQUE, &all, L"", 0, nullptr);
    const win::unique_select_object font(dc.get(), m_font.get());
    SetTextColor(dc.get(), m_textColour);
    TextOutW(dc.get(), 0, 0, m_text.c_str(), length);
  }

  GetWindowRect(hwnd(), &m_windowRect);
  m_windowRect.right = m_windowRect.left + m_image.width();
  m_windowRect.bottom = m_windowRect.top + m_image.height();
  MoveWindowTo(m_windowRect);
}

void CHorixDlg::RepaintNow() {
  InvalidateRect(hwnd(), nullptr, TRUE);
  UpdateWindow(hwnd());
}

void CHorixDlg::MoveWindowTo(const RECT& rect) {
  MoveWindow(hwnd(), rect.left, rect.top, rect.right - rect.left,
             rect.bottom - rect.top, TRUE);
}

void CHorixDlg::OnRButtonDown() { ShowSettings(*this); }

void CHorixDlg::OnLButtonDown(POINT point) {
  m_grabPoint = point;
  m_dragging = true;
  SetCapture(hwnd());
}

void CHorixDlg::OnMouseMove(POINT point) {
  SetCursor(LoadCursorW(nullptr, IDC_SIZEALL));
  if (!m_dragging) return;
  GetWindowRect(hwnd(), &m_windowRect);
  ClientToScreen(hwnd(), &point);
  OffsetRect(&m_windowRect, point.x - m_grabPoint.x - m_windowRect.left,
             point.y - m_grabPoint.y - m_windowRect.top);
  MoveWindowTo(m_windowRect);
}

void CHorixDlg::OnLButtonUp() {
  m_dragging = false;
  ReleaseCapture();
  try {
    SaveWindowSettings();
  } catch (const win::FileError& error) {
    // After a drag the Seconds window shows the error's own report first.
    ReportFileError(error, /*reportFirst=*/true);
  }
}
