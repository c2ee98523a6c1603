// The target-text scanner against glibc's sscanf with "%i-%i-%i-%i:%i:%i":
// for any text whose numbers fit in a signed 32-bit int, both read the same
// count of numbers with the same values. (Outside that range the C library
// leaves the value to the implementation.) Texts with a "0x" that no
// hexadecimal digit follows are left out: glibc reads it as 0, while the
// Windows C runtime, and so the scanner, take it for no number
// (tests/win/scan_runtime_test.cpp compares with the Windows runtime).
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "time/target_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // sscanf sees a C string: the text up to its first zero byte.
  std::string text(reinterpret_cast<const char*>(data), size);
  text = text.c_str();

  for (size_t i = 0; i + 1 < text.size(); ++i) {
    if (text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X') &&
        (i + 2 >= text.size() ||
         !std::isxdigit(static_cast<unsigned char>(text[i + 2])))) {
      return 0;
    }
  }

  const ScannedNumbers ours = ScanTargetText(text);
  if (ours.outOfRange) return 0;

  int v[6] = {0, 0, 0, 0, 0, 0};
  int n = std::sscanf(text.c_str(), "%i-%i-%i-%i:%i:%i", &v[0], &v[1], &v[2],
                      &v[3], &v[4], &v[5]);
  if (n < 0) n = 0;

  bool same = n == ours.count;
  for (int i = 0; same && i < n; ++i) same = v[i] == ours.values[i];
  if (!same) {
    std::fprintf(stderr,
                 "scanner and sscanf differ on \"%s\": %d numbers vs %d\n",
                 text.c_str(), ours.count, n);
    for (int i = 0; i < 6; ++i) {
      std::fprintf(stderr, "  %d: ours %d, sscanf %d\n", i + 1,
                   static_cast<int>(ours.values[i]), v[i]);
    }
    std::abort();
  }
  return 0;
}
