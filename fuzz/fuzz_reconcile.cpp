// A small input with random options: the whole reconciliation must finish or fail cleanly.
#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzHarness.h"
#include "base/Settings.h"

namespace {

constexpr size_t OPTION_BYTES = 8;
constexpr size_t MAX_TEXT = 600;  // keeps every run fast: trees stay small

int smallCost(uint8_t byte) { return static_cast<int>(byte % 13) - 3; }  // -3 .. 9

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool hooked = (installFuzzHooks(), true);
  (void)hooked;
  if (size < OPTION_BYTES || size > OPTION_BYTES + MAX_TEXT) return 0;
  resetSettings();
  DCOST = smallCost(data[0]);
  TCOST = smallCost(data[1]);
  LCOST = smallCost(data[2]);
  if (LCOST == 0) LCOST = 1;  // the program entry rejects a loss cost of 0
  TLCOST = smallCost(data[3]);
  TXCOST = smallCost(data[4]);
  TYPE = data[5] % 3;
  THRESHOLD = 1 + data[6] % 4;
  ADD = smallCost(data[7]);
  bool noTL = data[5] & 8;
  bool noTX = noTL || (data[5] & 16);
  bool summary = data[5] & 32;
  std::string text(reinterpret_cast<const char*>(data + OPTION_BYTES), size - OPTION_BYTES);
  runInput(text, true, summary, noTL, noTX);
  return 0;
}
