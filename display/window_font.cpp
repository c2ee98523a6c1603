#include "display/window_font.h"

#include <cwchar>

LOGFONTW ToLogFont(const FontRecord& record) {
  LOGFONTW lf{};
  lf.lfHeight = record.height;
  lf.lfWidth = record.width;
  lf.lfEscapement = record.escapement;
  lf.lfOrientation = record.orientation;
  lf.lfWeight = record.weight;
  lf.lfItalic = record.italic;
  lf.lfUnderline = record.underline;
  lf.lfStrikeOut = record.strikeOut;
  lf.lfCharSet = record.charSet;
  lf.lfOutPrecision = record.outPrecision;
  lf.lfClipPrecision = record.clipPrecision;
  lf.lfQuality = record.quality;
  lf.lfPitchAndFamily = record.pitchAndFamily;
  for (size_t i = 0; i < kFaceNameUnits; ++i) {
    lf.lfFaceName[i] = static_cast<WCHAR>(record.faceName[i]);
  }
  return lf;
}

FontRecord ToFontRecord(const LOGFONTW& lf) {
  FontRecord record;
  record.height = lf.lfHeight;
  record.width = lf.lfWidth;
  record.escapement = lf.lfEscapement;
  record.orientation = lf.lfOrientation;
  record.weight = lf.lfWeight;
  record.italic = lf.lfItalic;
  record.underline = lf.lfUnderline;
  record.strikeOut = lf.lfStrikeOut;
  record.charSet = lf.lfCharSet;
  record.outPrecision = lf.lfOutPrecision;
  record.clipPrecision = lf.lfClipPrecision;
  record.quality = lf.lfQuality;
  record.pitchAndFamily = lf.lfPitchAndFamily;
  for (size_t i = 0; i < kFaceNameUnits; ++i) {
    record.faceName[i] = static_cast<char16_t>(lf.lfFaceName[i]);
  }
  return record;
}

LOGFONTW PointFontLogFont(int tenthsOfPoint, const wchar_t* face, HDC dc) {
  int dpiY = 0;
  if (dc) {
    dpiY = GetDeviceCaps(dc, LOGPIXELSY);
  } else {
    const HDC screen = GetDC(nullptr);
    dpiY = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
  }
  LOGFONTW lf{};
  lf.lfHeight = -MulDiv(dpiY, tenthsOfPoint, 720);
  lf.lfCharSet = DEFAULT_CHARSET;
  wcsncpy(lf.lfFaceName, face, LF_FACESIZE - 1);
  return lf;
}

LOGFONTW CFontSrlz::GetLogFont() const {
  LOGFONTW lf{};
  if (font_) GetObjectW(font_.get(), sizeof(lf), &lf);
  return lf;
}

bool CFontSrlz::CreateFromLogFont(const LOGFONTW& lf) {
  win::unique_hfont font(CreateFontIndirectW(&lf));
  if (!font) return false;
  font_ = std::move(font);
  return true;
}

bool CFontSrlz::CreatePointFont(int tenthsOfPoint, const wchar_t* face,
                                HDC dc) {
  return CreateFromLogFont(PointFontLogFont(tenthsOfPoint, face, dc));
}

FontRecord CFontSrlz::Store() const { return ToFontRecord(GetLogFont()); }

bool CFontSrlz::Load(const FontRecord& record) {
  return CreateFromLogFont(ToLogFont(record));
}
