/*
 * Turns the leading bytes of the target's file into a TargetTime, and a TargetTime back into text.
 * FirstLineOf cuts the line out of the bytes; TargetFromText hands that line to ScanTargetText,
 * which moves one index through it with a NumberReader, and FromParts then judges the six numbers.
 * TargetText goes the other way through the getters. Nothing is kept between calls.
 */
#include "time/target_text.h"

#include <cstdio>

namespace {

constexpr char kCtrlZ = 0x1A;

bool IsSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' ||
         c == '\r';
}

// The value of c as a digit of `base`, or -1.
int DigitValue(char c, int base) {
  int v = -1;
  if (c >= '0' && c <= '9') {
    v = c - '0';
  } else if (c >= 'a' && c <= 'f') {
    v = c - 'a' + 10;
  } else if (c >= 'A' && c <= 'F') {
    v = c - 'A' + 10;
  }
  return v < base ? v : -1;
}

// Reads one "%i" number at text[*at]. On success stores it, moves *at past
// it and returns true.
class NumberReader {
 public:
  explicit NumberReader(std::string_view text) : text_(text) {}

  // On failure *at and *value keep their old values. *outOfRange is set but never cleared here, so
  // one flag can gather the result over several numbers.
  bool Read(size_t* at, int32_t* value, bool* outOfRange) {
    size_t i = *at;
    while (i < text_.size() && IsSpace(text_[i])) ++i;
    bool negative = false;
    if (i < text_.size() && (text_[i] == '+' || text_[i] == '-')) {
      negative = text_[i] == '-';
      ++i;
    }
    int base = 10;
    bool anyDigit = false;
    // A leading 0 selects octal: "010" reads as 8, while "08" reads as 0 and stops at the 8, where
    // the scan then finds no separator.
    if (i < text_.size() && text_[i] == '0') {
      ++i;
      if (i < text_.size() && (text_[i] == 'x' || text_[i] == 'X')) {
        // "0x" is only the prefix: a hexadecimal digit must follow.
        base = 16;
        ++i;
      } else {
        anyDigit = true;  // the 0 itself is an octal digit of the number
        base = 8;
      }
    }
    uint32_t low = 0;
    uint64_t magnitude = 0;  // stops growing once above 0xFFFFFFFF
    for (; i < text_.size(); ++i) {
      const int digit = DigitValue(text_[i], base);
      if (digit < 0) break;
      anyDigit = true;
      low = low * static_cast<uint32_t>(base) + static_cast<uint32_t>(digit);
      // The largest step gives 0xFFFFFFFF * 16 + 15, which fits in 64 bits. Without the stop, a
      // long run of digits could wrap back below the limit and go unnoticed.
      if (magnitude <= 0xFFFFFFFFu) {
        magnitude = magnitude * static_cast<uint64_t>(base) +
                    static_cast<uint64_t>(digit);
      }
    }
    if (!anyDigit) return false;
    // The negative side reaches one further: -2147483648 is in range, 2147483648 is not.
    const uint64_t limit = negative ? 0x80000000u : 0x7FFFFFFFu;
    if (magnitude > limit) *outOfRange = true;
    const uint32_t bits = negative ? 0u - low : low;
    *value = static_cast<int32_t>(bits);
    *at = i;
    return true;
  }

 private:
  std::string_view text_;
};

}  // namespace

std::string FirstLineOf(std::string_view bytes) {
  std::string line;
  for (size_t i = 0; i < bytes.size() && line.size() < kFirstLineLimit; ++i) {
    char c = bytes[i];
    if (c == kCtrlZ) break;
    // The pair counts as one character towards the limit. A carriage return that is the last byte
    // handed in stays as it is.
    if (c == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') {
      c = '\n';
      ++i;
    }
    line.push_back(c);
    if (c == '\n') break;
  }
  return line;
}

ScannedNumbers ScanTargetText(std::string_view text) {
  static constexpr char kSeparators[5] = {'-', '-', '-', ':', ':'};
  ScannedNumbers result;
  NumberReader reader(text);
  size_t at = 0;
  for (int field = 0; field < 6; ++field) {
    if (field > 0) {
      if (at >= text.size() || text[at] != kSeparators[field - 1]) break;
      ++at;
    }
    // count still holds the previous field here, so "2024-5-x" ends with 2.
    if (!reader.Read(&at, &result.values[field], &result.outOfRange)) break;
    result.count = field + 1;
  }
  return result;
}

TargetTime TargetFromText(std::string_view firstLine) {
  const ScannedNumbers n = ScanTargetText(firstLine);
  if (n.count < 6) {
    // Six numbers that FromParts rejects give the same value.
    return FromParts(0, 0, 0, 0, 0, 0);
  }
  return FromParts(n.values[0], n.values[1], n.values[2], n.values[3],
                   n.values[4], n.values[5]);
}

std::string TargetText(const TargetTime& t) {
  // Six numbers of at most 11 characters and five separators make 71, so the text and its
  // terminator fit.
  char text[80];
  const int n = std::snprintf(
      text, sizeof text, "%i-%i-%i-%i:%i:%i", static_cast<int>(YearOf(t)),
      static_cast<int>(MonthOf(t)), static_cast<int>(DayOf(t)),
      static_cast<int>(HourOf(t)), static_cast<int>(MinuteOf(t)),
      static_cast<int>(SecondOf(t)));
  return std::string(text, n > 0 ? static_cast<size_t>(n) : 0);
}
