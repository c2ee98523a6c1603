#include "display/settings_record.h"

namespace {

// Little-endian writes and reads at a moving offset.
class ByteWriter {
 public:
  explicit ByteWriter(uint8_t* out) : out_(out) {}
  void operator()(uint8_t v) { out_[at_++] = v; }
  void operator()(uint16_t v) {
    (*this)(static_cast<uint8_t>(v));
    (*this)(static_cast<uint8_t>(v >> 8));
  }
  void operator()(uint32_t v) {
    (*this)(static_cast<uint16_t>(v));
    (*this)(static_cast<uint16_t>(v >> 16));
  }
  void operator()(int32_t v) { (*this)(static_cast<uint32_t>(v)); }
  void operator()(char16_t v) { (*this)(static_cast<uint16_t>(v)); }

 private:
  uint8_t* out_;
  size_t at_ = 0;
};

class ByteReader {
 public:
  explicit ByteReader(const uint8_t* in) : in_(in) {}
  void operator()(uint8_t& v) { v = in_[at_++]; }
  void operator()(uint16_t& v) {
    uint8_t lo = 0, hi = 0;
    (*this)(lo);
    (*this)(hi);
    v = static_cast<uint16_t>(lo | (hi << 8));
  }
  void operator()(uint32_t& v) {
    uint16_t lo = 0, hi = 0;
    (*this)(lo);
    (*this)(hi);
    v = lo | (static_cast<uint32_t>(hi) << 16);
  }
  void operator()(int32_t& v) {
    uint32_t u = 0;
    (*this)(u);
    v = static_cast<int32_t>(u);
  }
  void operator()(char16_t& v) {
    uint16_t u = 0;
    (*this)(u);
    v = static_cast<char16_t>(u);
  }

 private:
  const uint8_t* in_;
  size_t at_ = 0;
};

// The one list of the fields, in the order of LOGFONTW and of the file.
template <typename Font, typename Visit>
void VisitFont(Font& f, Visit& visit) {
  visit(f.height);
  visit(f.width);
  visit(f.escapement);
  visit(f.orientation);
  visit(f.weight);
  visit(f.italic);
  visit(f.underline);
  visit(f.strikeOut);
  visit(f.charSet);
  visit(f.outPrecision);
  visit(f.clipPrecision);
  visit(f.quality);
  visit(f.pitchAndFamily);
  for (auto& c : f.faceName) visit(c);
}

template <typename Record, typename Visit>
void VisitRecord(Record& r, Visit& visit) {
  visit(r.left);
  visit(r.top);
  visit(r.right);
  visit(r.bottom);
  visit(r.colour);
  VisitFont(r.font, visit);
}

bool InCoordinateRange(int64_t v) {
  return v >= kMinWindowCoordinate && v <= kMaxWindowCoordinate;
}

bool InExtentRange(int64_t v, int64_t max) { return v >= -max && v <= max; }

}  // namespace

// Two records are equal when they are stored as the same bytes.
bool FontRecord::operator==(const FontRecord& o) const {
  return EncodeFontRecord(*this) == EncodeFontRecord(o);
}

bool SettingsRecord::operator==(const SettingsRecord& o) const {
  return EncodeSettingsRecord(*this) == EncodeSettingsRecord(o);
}

std::array<uint8_t, kFontRecordSize> EncodeFontRecord(const FontRecord& font) {
  std::array<uint8_t, kFontRecordSize> out{};
  ByteWriter w(out.data());
  VisitFont(font, w);
  return out;
}

FontRecord DecodeFontRecord(const uint8_t* data) {
  ByteReader r(data);
  FontRecord font;
  VisitFont(font, r);
  return font;
}

std::array<uint8_t, kSettingsRecordSize> EncodeSettingsRecord(
    const SettingsRecord& record) {
  std::array<uint8_t, kSettingsRecordSize> out{};
  ByteWriter w(out.data());
  VisitRecord(record, w);
  return out;
}

std::optional<SettingsRecord> DecodeSettingsRecord(const uint8_t* data,
                                                   size_t size) {
  if (data == nullptr || size < kSettingsRecordSize) return std::nullopt;
  ByteReader r(data);
  SettingsRecord record;
  VisitRecord(record, r);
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
