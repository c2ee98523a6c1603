// The font of a display window: one owned HFONT that can describe itself as
// the LOGFONTW it is stored as, and be made again from one.
#pragma once

#include <windows.h>

#include "display/settings_record.h"
#include "win/unique_gdi.h"

class WindowFont {
 public:
  WindowFont() = default;
  WindowFont(WindowFont&&) noexcept = default;
  WindowFont& operator=(WindowFont&&) noexcept = default;

  HFONT get() const { return font_.get(); }

  // The description of the held font as GDI reports it (GetObject); all
  // zero when no font is held.
  LOGFONTW GetLogFont() const;

  // Creates a font from `lf`; on success deletes the old font and holds the
  // new one, on failure keeps the old one and returns false.
  bool CreateFromLogFont(const LOGFONTW& lf);

  // `tenthsOfPoint` of `face`, converted for the vertical resolution of
  // `dc` (the screen when null). Same ownership rule as CreateFromLogFont.
  bool CreatePointFont(int tenthsOfPoint, const wchar_t* face, HDC dc);

  // The stored form: the 92 bytes of GetLogFont(), and back.
  FontRecord Store() const;
  bool Load(const FontRecord& record);

 private:
  win::unique_hfont font_;
};

// The LOGFONTW a font created with CreatePointFont(tenths, face, dc) asks for:
// lfHeight = -MulDiv(LOGPIXELSY, tenths, 720), DEFAULT_CHARSET, the face,
// every other field 0.
LOGFONTW PointFontLogFont(int tenthsOfPoint, const wchar_t* face, HDC dc);

LOGFONTW ToLogFont(const FontRecord& record);
FontRecord ToFontRecord(const LOGFONTW& lf);
