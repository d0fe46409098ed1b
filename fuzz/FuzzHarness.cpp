/*
 * Runs one input through the engine in-process and turns a library exit into a returned status,
 * provided the hook was installed before.
 */
#include "FuzzHarness.h"

#include <cstdlib>
#include <memory>
#include <sstream>

#include "base/Fatal.h"
#include "base/Settings.h"
#include "engine/DTLreconciliation.h"
#include "treeio/Input.h"

namespace {

[[noreturn]] void throwExit(int status) { throw FuzzExit{status}; }

}  // namespace

void installFuzzHooks() { terminateHook = throwExit; }

int runInput(const std::string& text, bool reconcile, bool summary, bool noTL, bool noTX) {
  std::istringstream in(text);
  std::ostringstream out;
  Input input(in);
  // The fixed seed makes rand() draw the same numbers each time a text is replayed.
  srand(1);
  auto engine = std::make_unique<DTLreconciliation>();
  try {
    engine->readTrees(input, noTX);
    if (reconcile) engine->run(out, DTLreconciliation::ReRootAll, summary, noTL, noTX);
  } catch (const FuzzExit& e) {
    return e.status;
  }
  return 0;
}
