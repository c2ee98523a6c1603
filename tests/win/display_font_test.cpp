// WindowFont: the default point font asks for exactly the LOGFONTW the
// settings file stores, every field of a font survives storing and loading,
// and a font that cannot be created leaves the held one in place.
#include <windows.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "display/settings_record.h"
#include "display/window_font.h"
#include "tests/win/win_test_support.h"
#include "win/unique_gdi.h"

namespace {

LOGFONTW PointFont(LONG height) {
  LOGFONTW lf;
  std::memset(&lf, 0, sizeof lf);
  lf.lfHeight = height;
  lf.lfCharSet = 1;
  lf.lfFaceName[0] = 0x9ED1;  // 黑
  lf.lfFaceName[1] = 0x4F53;  // 体
  return lf;
}

TEST(WindowFont, PointFontHeightFollowsTheContextsResolution) {
  const win::unique_hdc memory(CreateCompatibleDC(nullptr));
  const int dpi = GetDeviceCaps(memory.get(), LOGPIXELSY);
  ASSERT_GT(dpi, 0);
  struct Case {
    int tenths;
    HDC dc;
  };
  // 95 tenths at 96 dpi is 12.67 pixels: rounded, not truncated.
  const Case cases[] = {{400, memory.get()}, {400, nullptr},
                        {95, memory.get()},  {120, memory.get()},
                        {1, memory.get()},   {7200, nullptr}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tenths);
    const LONG height = -std::lround(dpi * c.tenths / 720.0);
    EXPECT_EQ(PointFontLogFont(c.tenths, L"黑体", c.dc), PointFont(height));

    WindowFont font;
    ASSERT_TRUE(font.CreatePointFont(c.tenths, L"黑体", c.dc));
    EXPECT_EQ(font.GetLogFont(), PointFont(height));
  }
  if (dpi == 96) {
    EXPECT_EQ(PointFontLogFont(400, L"黑体", memory.get()).lfHeight, -53);
  }
  EXPECT_EQ(PointFontLogFont(400, L"黑体", memory.get()),
            win_test::DefaultLogFont());
}

TEST(WindowFont, StoreAndLoadKeepEveryField) {
  LOGFONTW lf{};
  lf.lfHeight = -21;
  lf.lfWidth = 9;
  lf.lfEscapement = 900;
  lf.lfOrientation = 450;
  lf.lfWeight = 700;
  lf.lfItalic = 1;
  lf.lfUnderline = 1;
  lf.lfStrikeOut = 1;
  lf.lfCharSet = 134;
  lf.lfOutPrecision = 3;
  lf.lfClipPrecision = 2;
  lf.lfQuality = 5;
  lf.lfPitchAndFamily = 0x31;
  wcscpy(lf.lfFaceName, L"Courier New");
  const std::vector<LOGFONTW> fonts = {lf, PointFont(-53), PointFont(80)};
  for (const LOGFONTW& original : fonts) {
    WindowFont font;
    ASSERT_TRUE(font.CreateFromLogFont(original));
    const FontRecord stored = font.Store();
    EXPECT_EQ(ToLogFont(stored), original);

    // Through the file's 92 bytes and back.
    const auto bytes = EncodeFontRecord(stored);
    WindowFont loaded;
    ASSERT_TRUE(loaded.Load(DecodeFontRecord(bytes.data())));
    EXPECT_EQ(loaded.GetLogFont(), original);
    EXPECT_NE(loaded.get(), font.get());
  }
  // No font held: all zero, and nothing is made up.
  const WindowFont empty;
  EXPECT_EQ(empty.get(), nullptr);
  EXPECT_EQ(empty.Store(), FontRecord{});
}

TEST(WindowFont, ReplacingDeletesTheOldFont) {
  WindowFont font;
  ASSERT_TRUE(font.CreateFromLogFont(PointFont(-20)));
  const HFONT first = font.get();
  ASSERT_TRUE(font.Load(ToFontRecord(PointFont(-30))));
  EXPECT_EQ(GetObjectType(first), 0u);
  EXPECT_EQ(font.GetLogFont().lfHeight, -30);
  const HFONT second = font.get();
  { const WindowFont gone = std::move(font); }
  EXPECT_EQ(GetObjectType(second), 0u);
}

// Fonts cannot be created once the process has used up its GDI handles:
// the font held before stays held and usable, for every way of creating.
TEST(WindowFont, FailedCreationKeepsTheOldFont) {
  WindowFont font;
  ASSERT_TRUE(font.CreateFromLogFont(PointFont(-20)));
  const HFONT held = font.get();

  std::vector<win::unique_hfont> hoard;
  const LOGFONTW filler = PointFont(-10);
  for (int i = 0; i < 200000; ++i) {
    win::unique_hfont f(CreateFontIndirectW(&filler));
    if (!f) break;
    hoard.push_back(std::move(f));
  }
  {
    win::unique_hfont probe(CreateFontIndirectW(&filler));
    ASSERT_FALSE(probe) << "GDI handles did not run out after " << hoard.size()
                        << " fonts";
  }
  const bool created = font.CreateFromLogFont(PointFont(-40));
  const bool pointCreated = font.CreatePointFont(400, L"黑体", nullptr);
  const bool loaded = font.Load(ToFontRecord(PointFont(-60)));
  hoard.clear();

  EXPECT_FALSE(created);
  EXPECT_FALSE(pointCreated);
  EXPECT_FALSE(loaded);
  EXPECT_EQ(font.get(), held);
  EXPECT_EQ(GetObjectType(held), static_cast<DWORD>(OBJ_FONT));
  EXPECT_EQ(font.GetLogFont(), PointFont(-20));
}

}  // namespace
