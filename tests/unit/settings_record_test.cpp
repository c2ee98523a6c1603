// The 112-byte window settings record: its byte layout (RECT, COLORREF,
// LOGFONTW, little-endian), decoding of short and long files, and the
// checks that decide whether a stored rectangle or font is used.
#include "display/settings_record.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Converts the encoder's fixed array to the vector type in which the tests build their expected
// bytes, so that one EXPECT_EQ compares length and contents.
Bytes ToBytes(const std::array<uint8_t, kSettingsRecordSize>& a) {
  return Bytes(a.begin(), a.end());
}

// Fills the face from the front and leaves the other fields as FontRecord starts them. A name of
// up to 31 units keeps a terminating zero; one of 32 or more fills the array and leaves none.
FontRecord FaceOnly(const std::u16string& face) {
  FontRecord f;
  for (size_t i = 0; i < face.size() && i < kFaceNameUnits; ++i) {
    f.faceName[i] = face[i];
  }
  return f;
}

// What the seconds window writes on its first run on a 1920 x 1080 screen
// at 96 dots per inch: the offset rectangle, red, 40-point 黑体.
SettingsRecord FirstRunRecord() {
  // Fields not assigned below keep their starting values. The comparison with FirstRunBytes holds
  // only while those are zero.
  SettingsRecord r;
  r.left = 400;
  r.top = 100;
  // Right and bottom are edges, not a width and a height: 400 + 1920 = 2320 and 100 + 540 = 640.
  r.right = 400 + 1920;
  r.bottom = 100 + 540;
  r.colour = 255;
  r.font = FaceOnly(u"\u9ED1\u4F53");
  // 40 points at 96 dots per inch are 40 * 96 / 72 = 53.3 pixels, cut to 53. In a LOGFONT a
  // negative height asks for that character height, a positive one for the height of the cell.
  r.font.height = -53;
  r.font.charSet = 1;
  return r;
}

// The same record as bytes, written out by hand.
Bytes FirstRunBytes() {
  // The zero fill supplies what head does not reach: head covers 52 bytes, and the remaining 60
  // are the 30 unused units of the face name.
  Bytes b(kSettingsRecordSize, 0);
  // Kept apart from the encoder on purpose of comparison: a mistake made alike in encoding and
  // decoding would survive a round trip but not these bytes. For example, -53 is 0xFFFFFFCB,
  // stored as CB FF FF FF.
  const uint8_t head[] = {
      0x90, 0x01, 0x00, 0x00,  // left 400
      0x64, 0x00, 0x00, 0x00,  // top 100
      0x10, 0x09, 0x00, 0x00,  // right 2320
      0x80, 0x02, 0x00, 0x00,  // bottom 640
      0xFF, 0x00, 0x00, 0x00,  // colour 255, red
      0xCB, 0xFF, 0xFF, 0xFF,  // lfHeight -53
      0,    0,    0,    0,    0, 0, 0, 0,
      0,    0,    0,    0,    0, 0, 0, 0,  // width .. weight
      0x00, 0x00, 0x00, 0x01,  // italic, underline, strike-out, charset 1
      0x00, 0x00, 0x00, 0x00,  // precisions, quality, pitch and family
      0xD1, 0x9E, 0x53, 0x4F,  // U+9ED1 U+4F53, then zero units
  };
  std::memcpy(b.data(), head, sizeof head);
  return b;
}

TEST(SettingsRecordTest, FirstRunRecordHasTheFixedBytes) {
  EXPECT_EQ(ToBytes(EncodeSettingsRecord(FirstRunRecord())), FirstRunBytes());

  const Bytes bytes = FirstRunBytes();
  const auto decoded = DecodeSettingsRecord(bytes.data(), bytes.size());
  // Ends the test here if decoding failed, since the lines below dereference the optional.
  ASSERT_TRUE(decoded);
  EXPECT_EQ(*decoded, FirstRunRecord());
  // The first-run values must pass the checks too, or the settings written on the first run would
  // be refused when read back.
  EXPECT_TRUE(IsUsableCorner(*decoded));
  EXPECT_TRUE(IsUsableSize(*decoded));
  EXPECT_TRUE(IsUsableFont(decoded->font));
}

// Each field at its own offset, in its own width, little-endian: a value
// whose bytes all differ lands exactly there and nowhere else.
struct FieldCase {
  const char* name;
  // Counted from the start of the whole record, not of the font, which begins at byte 20.
  size_t offset;
  // The bytes in file order. Their number is the width of the field: four for the 32-bit fields,
  // one for the flags and other byte fields, two for a face unit.
  Bytes bytes;
  // Stores in the record the same value that the bytes spell. The two must be changed together.
  std::function<void(SettingsRecord&)> set;
};

// The list is built on the first call and lives until the program ends, so the returned reference
// stays valid for both tests that use it. Values are picked to expose sign handling as well as
// order: left has its top bit set, and the height -257 is 0xFFFFFEFF, stored as FF FE FF FF.
const std::vector<FieldCase>& FieldCases() {
  static const std::vector<FieldCase> cases = {
      {"left",
       0,
       {0x04, 0x03, 0x02, 0x81},
       [](SettingsRecord& r) { r.left = static_cast<int32_t>(0x81020304u); }},
      {"top",
       4,
       {0x08, 0x07, 0x06, 0x05},
       [](SettingsRecord& r) { r.top = 0x05060708; }},
      {"right",
       8,
       {0x0C, 0x0B, 0x0A, 0x09},
       [](SettingsRecord& r) { r.right = 0x090A0B0C; }},
      {"bottom",
       12,
       {0x10, 0x0F, 0x0E, 0x0D},
       [](SettingsRecord& r) { r.bottom = 0x0D0E0F10; }},
      {"colour",
       16,
       {0x11, 0x22, 0x33, 0x00},
       [](SettingsRecord& r) { r.colour = 0x00332211; }},
      {"lfHeight",
       20,
       {0xFF, 0xFE, 0xFF, 0xFF},
       [](SettingsRecord& r) { r.font.height = -257; }},
      {"lfWidth",
       24,
       {0x15, 0x16, 0x17, 0x18},
       [](SettingsRecord& r) { r.font.width = 0x18171615; }},
      {"lfEscapement",
       28,
       {0x19, 0x1A, 0x1B, 0x1C},
       [](SettingsRecord& r) { r.font.escapement = 0x1C1B1A19; }},
      {"lfOrientation",
       32,
       {0x1D, 0x1E, 0x1F, 0x20},
       [](SettingsRecord& r) { r.font.orientation = 0x201F1E1D; }},
      {"lfWeight",
       36,
       {0xBC, 0x02, 0x00, 0x00},
       [](SettingsRecord& r) { r.font.weight = 700; }},
      {"lfItalic", 40, {0x41}, [](SettingsRecord& r) { r.font.italic = 0x41; }},
      {"lfUnderline",
       41,
       {0x42},
       [](SettingsRecord& r) { r.font.underline = 0x42; }},
      {"lfStrikeOut",
       42,
       {0x43},
       [](SettingsRecord& r) { r.font.strikeOut = 0x43; }},
      {"lfCharSet",
       43,
       {0x86},
       [](SettingsRecord& r) { r.font.charSet = 0x86; }},
      {"lfOutPrecision",
       44,
       {0x45},
       [](SettingsRecord& r) { r.font.outPrecision = 0x45; }},
      {"lfClipPrecision",
       45,
       {0x46},
       [](SettingsRecord& r) { r.font.clipPrecision = 0x46; }},
      {"lfQuality",
       46,
       {0x47},
       [](SettingsRecord& r) { r.font.quality = 0x47; }},
      {"lfPitchAndFamily",
       47,
       {0x48},
       [](SettingsRecord& r) { r.font.pitchAndFamily = 0x48; }},
      {"first face unit",
       48,
       {0x34, 0x12},
       [](SettingsRecord& r) { r.font.faceName[0] = u'\u1234'; }},
      {"last face unit",
       110,
       {0xCD, 0xAB},
       [](SettingsRecord& r) { r.font.faceName[31] = u'\uABCD'; }},
  };
  return cases;
}

TEST(SettingsRecordTest, EachFieldLiesAtItsOffsetLittleEndian) {
  for (const FieldCase& c : FieldCases()) {
    SCOPED_TRACE(c.name);
    // A fresh record for each case, so that bytes outside the field under test are expected to be
    // zero.
    SettingsRecord record;
    c.set(record);
    Bytes expected(kSettingsRecordSize, 0);
    std::memcpy(expected.data() + c.offset, c.bytes.data(), c.bytes.size());
    // Comparing the full 112 bytes also catches a field written too wide, which would spill into
    // its neighbour.
    EXPECT_EQ(ToBytes(EncodeSettingsRecord(record)), expected);

    // Decodes the hand-made bytes rather than the encoder's output, so the two directions are
    // checked independently.
    const auto decoded = DecodeSettingsRecord(expected.data(), expected.size());
    ASSERT_TRUE(decoded);
    EXPECT_EQ(*decoded, record);
  }
}

TEST(SettingsRecordTest, EveryFieldAtOnceRoundTrips) {
  SettingsRecord record;
  for (const FieldCase& c : FieldCases()) c.set(record);
  // The cases already set units 0 and 31, so this fills 1 to 30.
  for (size_t i = 1; i < kFaceNameUnits - 1; ++i) {
    // The values run from 0xD801 to 0xD81E, which are not valid UTF-16 on their own. They must
    // come back unchanged, so a face name has to be copied unit by unit and not converted as text.
    record.font.faceName[i] =
        static_cast<char16_t>(0xD800 + i);  // lone surrogates too
  }
  const auto bytes = EncodeSettingsRecord(record);
  const auto decoded = DecodeSettingsRecord(bytes.data(), bytes.size());
  ASSERT_TRUE(decoded);
  EXPECT_EQ(*decoded, record);
  // The font decoder takes a pointer to the font's first byte, hence the 20: four rectangle fields
  // and the colour, four bytes each, come before it.
  EXPECT_EQ(decoded->font, DecodeFontRecord(bytes.data() + 20));

  // The font record alone is bytes 20 to 111.
  const auto font = EncodeFontRecord(record.font);
  // The length compared is that of the encoded font, 92 bytes for the range 20 to 111.
  EXPECT_TRUE(std::equal(font.begin(), font.end(), bytes.begin() + 20));
}

TEST(SettingsRecordTest, DecodesOnlyTheFirst112Bytes) {
  const Bytes record = FirstRunBytes();
  // The sizes stop at telling places: nothing, one byte, the rectangle alone (16), the rectangle
  // and colour (20), and one byte short. A partial record gives no result at all, not a
  // half-filled one.
  for (size_t size : {size_t{0}, size_t{1}, size_t{16}, size_t{20},
                      kSettingsRecordSize - 1}) {
    SCOPED_TRACE(size);
    EXPECT_FALSE(DecodeSettingsRecord(record.data(), size));
  }
  // A null pointer must be refused even when the size claims a full record.
  EXPECT_FALSE(DecodeSettingsRecord(nullptr, kSettingsRecordSize));

  // Whatever follows the record is not part of it.
  Bytes longer = record;
  longer.insert(longer.end(), {0xFF, 0xFF, 0xFF, 0xFF, 0x01});
  const auto decoded = DecodeSettingsRecord(longer.data(), longer.size());
  ASSERT_TRUE(decoded);
  EXPECT_EQ(*decoded, FirstRunRecord());
  // Encoding again gives the original 112 bytes, so the extra five are dropped and not carried
  // along.
  EXPECT_EQ(ToBytes(EncodeSettingsRecord(*decoded)), record);
}

struct RectCase {
  const char* name;
  int32_t left, top, right, bottom;
  // Expected answer of IsUsableCorner, which depends on left and top.
  bool corner;
  // Expected answer of IsUsableSize, which depends on the differences right - left and bottom -
  // top.
  bool size;
};

constexpr int32_t kIntMin = std::numeric_limits<int32_t>::min();
constexpr int32_t kIntMax = std::numeric_limits<int32_t>::max();

// The corner and the size of a stored rectangle are judged apart: a window
// keeps a usable corner when its size cannot be used, and the other way
// round.
TEST(SettingsRecordTest, UsableCornersAndSizes) {
  // Coordinates from -32768 to 32767 are accepted for the corner. A size may reach 32767 either
  // way but its area no more than 8192 * 8192 = 67108864: 32767 * 2048 = 67106816 passes, 8192 *
  // 8193 = 67117056 does not. In the last row the height wraps to 1 in 32-bit arithmetic and would
  // look usable, so the difference has to be taken in a wider type.
  const RectCase cases[] = {
      {"first run", 400, 100, 2320, 640, true, true},
      {"shrunk to its text", 400, 100, 520, 180, true, true},
      {"empty", 0, 0, 0, 0, true, true},
      {"off every screen", -20000, 30000, -19900, 30080, true, true},
      {"left edge at the lowest coordinate", -32768, 0, -32668, 80, true, true},
      {"top-left at the highest coordinate", 32767, 32767, 32867, 32847, true,
       true},
      {"widest", 0, 0, 32767, 2048, true, true},
      {"tallest", 0, 0, 2048, 32767, true, true},
      {"half a 16K screen", 0, 0, 15360, 4320, true, true},
      {"largest area", 100, 100, 100 + 8192, 100 + 8192, true, true},
      {"one row beyond the largest area", 100, 100, 100 + 8192, 100 + 8193,
       true, false},
      {"largest extent both ways", 0, 0, 32767, 32767, true, false},
      {"negative width", 500, 100, 400, 180, true, false},
      {"negative height", 400, 180, 520, 100, true, false},
      {"too wide", 0, 0, 32768, 80, true, false},
      {"too tall", 0, 0, 120, 32768, true, false},
      {"left beyond the coordinates", 32768, 0, 32868, 80, false, true},
      {"top beyond the coordinates", 0, -32769, 120, -32689, false, true},
      {"huge coordinates", 2000000000, 2000000000, 2000000100, 2000000080,
       false, true},
      {"width that overflows 32 bits", kIntMin, 0, kIntMax, 80, false, false},
      {"height that overflows 32 bits", 0, kIntMax, 120, kIntMin, false, false},
  };
  for (const RectCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Begins with a record known to be usable and replaces just the rectangle, so the outcome
    // depends on the row alone.
    SettingsRecord r = FirstRunRecord();
    r.left = c.left;
    r.top = c.top;
    r.right = c.right;
    r.bottom = c.bottom;
    EXPECT_EQ(IsUsableCorner(r), c.corner);
    EXPECT_EQ(IsUsableSize(r), c.size);
  }
}

struct FontCase {
  const char* name;
  // Alters the first-run font in place, so a row states only what differs from a usable font.
  std::function<void(FontRecord&)> change;
  bool usable;
};

TEST(SettingsRecordTest, UsableFonts) {
  // The limits are tested from both sides: height -16384 passes and -16385 fails, weight 1000
  // passes while 1001 and -1 fail. The lowest 32-bit height has no positive counterpart, so a
  // check that negates it in 32 bits would overflow.
  const FontCase cases[] = {
      {"default", [](FontRecord&) {}, true},
      {"positive cell height", [](FontRecord& f) { f.height = 53; }, true},
      {"height 0, chosen by the system", [](FontRecord& f) { f.height = 0; },
       true},
      {"largest heights", [](FontRecord& f) { f.height = -16384; }, true},
      {"bold italic, width given",
       [](FontRecord& f) {
         f.weight = 700;
         f.italic = 1;
         f.width = 20;
       },
       true},
      {"heaviest weight", [](FontRecord& f) { f.weight = 1000; }, true},
      {"face filling 31 units",
       [](FontRecord& f) { f = FaceOnly(std::u16string(31, u'x')); }, true},
      // The system chooses a face, as for a name it does not know.
      {"empty face", [](FontRecord& f) { f.faceName.fill(u'\0'); }, true},
      {"all zero", [](FontRecord& f) { f = FontRecord{}; }, true},
      {"unterminated face", [](FontRecord& f) { f.faceName.fill(u'\u9ED1'); },
       false},
      {"absurd height", [](FontRecord& f) { f.height = -16385; }, false},
      {"absurd positive height", [](FontRecord& f) { f.height = 100000; },
       false},
      {"lowest height", [](FontRecord& f) { f.height = kIntMin; }, false},
      {"absurd width", [](FontRecord& f) { f.width = 16385; }, false},
      {"negative width", [](FontRecord& f) { f.width = -16385; }, false},
      {"negative weight", [](FontRecord& f) { f.weight = -1; }, false},
      {"weight beyond 1000", [](FontRecord& f) { f.weight = 1001; }, false},
  };
  for (const FontCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Taken anew for each row; otherwise one row's change would carry over into the next.
    FontRecord f = FirstRunRecord().font;
    c.change(f);
    EXPECT_EQ(IsUsableFont(f), c.usable);
  }
}

}  // namespace
