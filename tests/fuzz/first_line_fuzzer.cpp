// Arbitrary file contents through the start-up read path: the first-line
// reader, the scanner and FromParts. Nothing may crash, and the results
// keep their promises: a line of at most 31 characters with a line feed
// only at its end, and a Valid target that the writer's text reads back as
// the same moment.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "time/target_text.h"

namespace {

void Check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "broken: %s\n", what);
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  // The file layer hands over only the leading bytes; that must not change
  // the line.
  const std::string line = FirstLineOf(bytes);
  Check(line == FirstLineOf(bytes.substr(0, kFirstLineBytes)),
        "the leading bytes give the whole first line");
  Check(line.size() <= kFirstLineLimit, "at most 31 characters");
  const size_t feed = line.find('\n');
  Check(feed == std::string::npos || feed + 1 == line.size(),
        "a line feed only at the end");
  Check(line.find('\x1A') == std::string::npos, "0x1A ends the text");

  const ScannedNumbers numbers = ScanTargetText(line);
  Check(numbers.count >= 0 && numbers.count <= 6, "0 to 6 numbers");

  const TargetTime target = TargetFromText(line);
  if (target.status == DateStatus::Valid) {
    Check(numbers.count == 6, "a Valid target needs six numbers");
    const std::string written = TargetText(target);
    Check(written.size() >= 13 && written.size() <= 19, "13 to 19 bytes");
    const TargetTime back = TargetFromText(FirstLineOf(written));
    Check(back.status == DateStatus::Valid && back.date == target.date,
          "the written text reads back as the same moment");
  } else {
    Check(target.date == 0.0, "an Invalid target holds 0.0");
    Check(TargetText(target) == "-1--1--1--1:-1:-1", "Invalid writes -1s");
  }
  return 0;
}
