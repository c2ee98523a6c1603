#include "display/settings_record.h"

namespace {

// Little-endian writes and reads at a moving offset.
class ByteWriter {
 public:
  explicit ByteWriter(uint8_t* out) : out_(out) {}
  void U8(uint8_t v) { out_[at_++] = v; }
  void U16(uint16_t v) {
    U8(static_cast<uint8_t>(v));
    U8(static_cast<uint8_t>(v >> 8));
  }
  void U32(uint32_t v) {
    U16(static_cast<uint16_t>(v));
    U16(static_cast<uint16_t>(v >> 16));
  }
  void I32(int32_t v) { U32(static_cast<uint32_t>(v)); }

 private:
  uint8_t* out_;
  size_t at_ = 0;
};

class ByteReader {
 public:
  explicit ByteReader(const uint8_t* in) : in_(in) {}
  uint8_t U8() { return in_[at_++]; }
  uint16_t U16() {
    const uint16_t lo = U8();
    return static_cast<uint16_t>(lo | (U8() << 8));
  }
  uint32_t U32() {
    const uint32_t lo = U16();
    return lo | (static_cast<uint32_t>(U16()) << 16);
  }
  int32_t I32() { return static_cast<int32_t>(U32()); }

 private:
  const uint8_t* in_;
  size_t at_ = 0;
};

void WriteFont(ByteWriter& w, const FontRecord& f) {
  w.I32(f.height);
  w.I32(f.width);
  w.I32(f.escapement);
  w.I32(f.orientation);
  w.I32(f.weight);
  w.U8(f.italic);
  w.U8(f.underline);
  w.U8(f.strikeOut);
  w.U8(f.charSet);
  w.U8(f.outPrecision);
  w.U8(f.clipPrecision);
  w.U8(f.quality);
  w.U8(f.pitchAndFamily);
  for (char16_t c : f.faceName) w.U16(static_cast<uint16_t>(c));
}

FontRecord ReadFont(ByteReader& r) {
  FontRecord f;
  f.height = r.I32();
  f.width = r.I32();
  f.escapement = r.I32();
  f.orientation = r.I32();
  f.weight = r.I32();
  f.italic = r.U8();
  f.underline = r.U8();
  f.strikeOut = r.U8();
  f.charSet = r.U8();
  f.outPrecision = r.U8();
  f.clipPrecision = r.U8();
  f.quality = r.U8();
  f.pitchAndFamily = r.U8();
  for (char16_t& c : f.faceName) c = static_cast<char16_t>(r.U16());
  return f;
}

bool InCoordinateRange(int64_t v) {
  return v >= kMinWindowCoordinate && v <= kMaxWindowCoordinate;
}

bool InExtentRange(int64_t v, int64_t max) { return v >= -max && v <= max; }

}  // namespace

bool FontRecord::operator==(const FontRecord& o) const {
  return height == o.height && width == o.width &&
         escapement == o.escapement && orientation == o.orientation &&
         weight == o.weight && italic == o.italic && underline == o.underline &&
         strikeOut == o.strikeOut && charSet == o.charSet &&
         outPrecision == o.outPrecision && clipPrecision == o.clipPrecision &&
         quality == o.quality && pitchAndFamily == o.pitchAndFamily &&
         faceName == o.faceName;
}

bool SettingsRecord::operator==(const SettingsRecord& o) const {
  return left == o.left && top == o.top && right == o.right &&
         bottom == o.bottom && colour == o.colour && font == o.font;
}

std::array<uint8_t, kFontRecordSize> EncodeFontRecord(const FontRecord& font) {
  std::array<uint8_t, kFontRecordSize> out{};
  ByteWriter w(out.data());
  WriteFont(w, font);
  return out;
}

FontRecord DecodeFontRecord(const uint8_t* data) {
  ByteReader r(data);
  return ReadFont(r);
}

std::array<uint8_t, kSettingsRecordSize> EncodeSettingsRecord(
    const SettingsRecord& record) {
  std::array<uint8_t, kSettingsRecordSize> out{};
  ByteWriter w(out.data());
  w.I32(record.left);
  w.I32(record.top);
  w.I32(record.right);
  w.I32(record.bottom);
  w.U32(record.colour);
  WriteFont(w, record.font);
  return out;
}

std::optional<SettingsRecord> DecodeSettingsRecord(const uint8_t* data,
                                                   size_t size) {
  if (data == nullptr || size < kSettingsRecordSize) return std::nullopt;
  ByteReader r(data);
  SettingsRecord record;
  record.left = r.I32();
  record.top = r.I32();
  record.right = r.I32();
  record.bottom = r.I32();
  record.colour = r.U32();
  record.font = ReadFont(r);
  return record;
}

bool IsUsableCorner(const SettingsRecord& record) {
  return InCoordinateRange(record.left) && InCoordinateRange(record.top);
}

bool IsUsableSize(const SettingsRecord& record) {
  const int64_t width = int64_t{record.right} - record.left;
  const int64_t height = int64_t{record.bottom} - record.top;
  return width >= 0 && width <= kMaxWindowExtent && height >= 0 &&
         height <= kMaxWindowExtent && width * height <= kMaxWindowArea;
}

bool IsUsableFont(const FontRecord& font) {
  // A name that does not end within its 32 units would be read past them.
  bool terminated = false;
  for (char16_t c : font.faceName) {
    if (c == u'\0') {
      terminated = true;
      break;
    }
  }
  return terminated && InExtentRange(font.height, kMaxFontExtent) &&
         InExtentRange(font.width, kMaxFontExtent) && font.weight >= 0 &&
         font.weight <= kMaxFontWeight;
}
