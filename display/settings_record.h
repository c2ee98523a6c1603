// The 112-byte window settings file: a RECT, a COLORREF and a LOGFONTW, each
// as it lies in memory on Windows, all integers little-endian. Pure: no
// windows.h, so it is tested and fuzzed on the host.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "win/image_limit.h"

inline constexpr size_t kFontRecordSize = 92;
inline constexpr size_t kSettingsRecordSize = 112;
inline constexpr size_t kFaceNameUnits = 32;

// The fields of a LOGFONTW, in its order.
struct FontRecord {
  int32_t height = 0;
  int32_t width = 0;
  int32_t escapement = 0;
  int32_t orientation = 0;
  int32_t weight = 0;
  uint8_t italic = 0;
  uint8_t underline = 0;
  uint8_t strikeOut = 0;
  uint8_t charSet = 0;
  uint8_t outPrecision = 0;
  uint8_t clipPrecision = 0;
  uint8_t quality = 0;
  uint8_t pitchAndFamily = 0;
  std::array<char16_t, kFaceNameUnits> faceName{};

  bool operator==(const FontRecord& o) const;
  bool operator!=(const FontRecord& o) const { return !(*this == o); }
};

struct SettingsRecord {
  int32_t left = 0;
  int32_t top = 0;
  int32_t right = 0;
  int32_t bottom = 0;
  uint32_t colour = 0;
  FontRecord font;

  bool operator==(const SettingsRecord& o) const;
  bool operator!=(const SettingsRecord& o) const { return !(*this == o); }
};

std::array<uint8_t, kFontRecordSize> EncodeFontRecord(const FontRecord& font);
FontRecord DecodeFontRecord(const uint8_t* data);  // reads 92 bytes

std::array<uint8_t, kSettingsRecordSize> EncodeSettingsRecord(
    const SettingsRecord& record);
// The record in the first 112 bytes; none when `size` is smaller.
std::optional<SettingsRecord> DecodeSettingsRecord(const uint8_t* data,
                                                   size_t size);

// Which parts of a stored record a window can use; each part that cannot
// be used is replaced by its default alone, and the colour is always used.
// - The top-left corner: a window may sit anywhere a window can be placed
//   (off every screen included), its left and top edges within the range
//   of window coordinates.
// - The size: width and height in 0..kMaxWindowExtent and an area of at
//   most kMaxWindowArea pixels, the most an image of the program may hold
//   (win/image_limit.h). The window has the stored size only until its
//   first number is drawn, before it is first shown, and no image is made
//   at that size; a larger one is still no size a window of the program
//   ever had. A negative width or height is no size either.
// - The font: a face name that ends within its 32 units (an empty one
//   lets the system choose the face, as it does for any name it does not
//   know), a height and width within +-kMaxFontExtent (the font chooser's
//   largest size, 1638 points, at five times the usual 96 dots per inch,
//   so that any font the program saved itself loads again) and a weight of
//   0 to 1000. Images are capped at kMaxWindowArea pixels when they are
//   made (win::DibImage), however large the font; a number the window's
//   font would draw larger is drawn in the default font.
inline constexpr int64_t kMaxWindowExtent = 32767;
inline constexpr int64_t kMaxWindowArea = win::kMaxImagePixels;
inline constexpr int64_t kMinWindowCoordinate = -32768;
inline constexpr int64_t kMaxWindowCoordinate = 32767;
inline constexpr int64_t kMaxFontExtent = 16384;
inline constexpr int32_t kMaxFontWeight = 1000;

bool IsUsableCorner(const SettingsRecord& record);
bool IsUsableSize(const SettingsRecord& record);
bool IsUsableFont(const FontRecord& font);
