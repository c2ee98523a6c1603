// Arbitrary settings files, of any length, through the window's load path:
// decoding never reads past the bytes it is given, a file shorter than 112
// bytes gives no record, a longer one the record in its first 112 bytes,
// and encoding that record gives those 112 bytes back. The usable checks
// decide on any record without fault, and what they let through can be
// drawn: an image of that size fits in 32 bits and the face name is a
// terminated string. Each part that is not usable makes the window take
// its default for that part alone.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "display/settings_record.h"

namespace {

void Check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "broken: %s\n", what);
    std::abort();
  }
}

void CheckRect(const SettingsRecord& r) {
  // Each part that is not usable is replaced by the window's default.
  if (IsUsableSize(r)) {
    const int64_t width = int64_t{r.right} - r.left;
    const int64_t height = int64_t{r.bottom} - r.top;
    Check(width >= 0 && height >= 0, "a usable size is not inverted");
    Check(width <= kMaxWindowExtent && height <= kMaxWindowExtent,
          "a usable size is a window's extent");
    Check(width * height <= kMaxWindowArea && width * height * 4 <= INT32_MAX,
          "its 32-bit image is one the system can make");
  }
  if (IsUsableCorner(r)) {
    Check(r.left >= kMinWindowCoordinate && r.left <= kMaxWindowCoordinate &&
              r.top >= kMinWindowCoordinate && r.top <= kMaxWindowCoordinate,
          "a usable top-left corner is a window position");
  }
}

void CheckFont(const FontRecord& f) {
  if (!IsUsableFont(f)) return;  // the window makes its default font
  size_t length = 0;
  while (length < kFaceNameUnits && f.faceName[length] != u'\0') ++length;
  Check(length < kFaceNameUnits, "a usable face name is terminated");
  Check(f.height >= -kMaxFontExtent && f.height <= kMaxFontExtent &&
            f.width >= -kMaxFontExtent && f.width <= kMaxFontExtent,
        "a usable font has a drawable size");
  Check(f.weight >= 0 && f.weight <= kMaxFontWeight, "a usable weight");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // A copy of exactly `size` bytes, so that AddressSanitizer catches any
  // read beyond them.
  const std::vector<uint8_t> file(data, data + size);
  const auto record = DecodeSettingsRecord(file.data(), file.size());
  if (size < kSettingsRecordSize) {
    Check(!record, "a short file gives no record");
    return 0;
  }
  Check(record.has_value(), "112 bytes or more give a record");

  const auto bytes = EncodeSettingsRecord(*record);
  Check(std::memcmp(bytes.data(), file.data(), kSettingsRecordSize) == 0,
        "encoding gives back the first 112 bytes");
  const auto font = EncodeFontRecord(record->font);
  Check(std::memcmp(font.data(), file.data() + 20, kFontRecordSize) == 0,
        "the font is bytes 20 to 111");
  Check(DecodeFontRecord(file.data() + 20) == record->font,
        "the font decodes alone as within the record");

  CheckRect(*record);
  CheckFont(record->font);
  return 0;
}
