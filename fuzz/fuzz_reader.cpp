// Arbitrary bytes as the whole input: reading and leaf mapping must end in a message,
// never a crash.
#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzHarness.h"
#include "base/Settings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool hooked = (installFuzzHooks(), true);
  (void)hooked;
  resetSettings();
  std::string text(reinterpret_cast<const char*>(data), size);
  bool noTX = size > 0 && (data[0] & 1);
  runInput(text, false, false, noTX, noTX);
  return 0;
}
