// The control ids of the platform's font and colour choosers
// (comdlg32.dll's templates), as the tests drive them.
#pragma once

namespace win_test {

// The font chooser.
inline constexpr int kFontFaceBox = 0x470;     // the face name combo box
inline constexpr int kFontSizeBox = 0x472;     // the point size combo box
inline constexpr int kStrikeOutCheck = 0x410;  // shown only with CF_EFFECTS
inline constexpr int kUnderlineCheck = 0x411;  // shown only with CF_EFFECTS
// The colour chooser.
inline constexpr int kDefineCustomColours = 719;  // disabled once fully open
inline constexpr int kRedEdit = 706;
inline constexpr int kGreenEdit = 707;
inline constexpr int kBlueEdit = 708;

}  // namespace win_test
