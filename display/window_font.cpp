/*
 * Converts between a held font, its LOGFONTW and the stored record. Storing asks GDI to describe
 * the font and packs that description. Loading and creation by point size both build a LOGFONTW
 * and end in CreateFromLogFont, the one place where the held font is replaced.
 */
#include "display/window_font.h"

#include <cstring>
#include <cwchar>

// A LOGFONTW lies in memory on Windows exactly as its record is stored:
// the mapping is the record's own encoding.
static_assert(sizeof(LOGFONTW) == kFontRecordSize);

LOGFONTW ToLogFont(const FontRecord& record) {
  const auto bytes = EncodeFontRecord(record);
  LOGFONTW lf;
  std::memcpy(&lf, bytes.data(), sizeof lf);
  return lf;
}

FontRecord ToFontRecord(const LOGFONTW& lf) {
  uint8_t bytes[kFontRecordSize];
  std::memcpy(bytes, &lf, sizeof bytes);
  return DecodeFontRecord(bytes);
}

LOGFONTW PointFontLogFont(int tenthsOfPoint, const wchar_t* face, HDC dc) {
  int dpiY = 0;
  if (dc) {
    dpiY = GetDeviceCaps(dc, LOGPIXELSY);
  } else {
    const win::unique_hdc_window screen(nullptr);
    dpiY = GetDeviceCaps(screen.get(), LOGPIXELSY);
  }
  LOGFONTW lf{};
  // 720 tenths of a point make an inch, so 120 tenths at 96 dpi give -16; the minus sign asks for
  // character height rather than cell height.
  lf.lfHeight = -MulDiv(dpiY, tenthsOfPoint, 720);
  lf.lfCharSet = DEFAULT_CHARSET;
  // The last character stays zero from lf{}, so an overlong face name is cut but still terminated.
  wcsncpy(lf.lfFaceName, face, LF_FACESIZE - 1);
  return lf;
}

LOGFONTW WindowFont::GetLogFont() const {
  LOGFONTW lf{};
  if (font_) GetObjectW(font_.get(), sizeof(lf), &lf);
  return lf;
}

bool WindowFont::CreateFromLogFont(const LOGFONTW& lf) {
  win::unique_hfont font(CreateFontIndirectW(&lf));
  if (!font) return false;
  font_ = std::move(font);
  return true;
}

bool WindowFont::CreatePointFont(int tenthsOfPoint, const wchar_t* face,
                                 HDC dc) {
  return CreateFromLogFont(PointFontLogFont(tenthsOfPoint, face, dc));
}

FontRecord WindowFont::Store() const { return ToFontRecord(GetLogFont()); }

bool WindowFont::Load(const FontRecord& record) {
  return CreateFromLogFont(ToLogFont(record));
}
