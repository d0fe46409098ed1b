#include "driver/JobSequence.h"

#include <ctime>
#include <memory>

#include "driver/Settings.h"
#include "engine/DTLreconciliation.h"
#include "tree/Fatal.h"
#include "treeio/Input.h"

namespace {

// The run writes with flushes, so a full disk or a closed descriptor shows as a failed stream.
void checkOutput(const Streams& streams) {
  if (streams.outputPath.empty()) {
    if (!std::cout) fail("cannot write to standard output");
  } else if (streams.outputFile.fail()) {
    fail("cannot write output file " + streams.outputPath);
  }
}

}  // namespace

int runJobSequence(Streams& streams, const RunOptions& options) {
  Input input(*streams.input);
  auto engine = std::make_unique<DTLreconciliation>();
  engine->readTrees(input, options.noTX);

  // Only the reconciliation is timed, not the reading.
  const std::time_t t0 = std::time(nullptr);
  engine->run(*streams.output, DTLreconciliation::ReRootAll, options.summary, options.noTL,
              options.noTX);
  const std::time_t t1 = std::time(nullptr);
  engine.reset();
  checkOutput(streams);

  if (!quiet) {
    std::cout << std::endl << "time: " << static_cast<double>(t1 - t0) << "s" << std::endl;
  }
  if (streams.outputFile.is_open()) streams.outputFile.close();
  if (streams.inputFile.is_open()) streams.inputFile.close();
  checkOutput(streams);
  return 0;
}
