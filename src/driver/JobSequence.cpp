#include "driver/JobSequence.h"

#include <ctime>
#include <exception>
#include <ios>
#include <memory>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>

#include "base/Fatal.h"
#include "base/Settings.h"
#include "driver/Progress.h"
#include "engine/DTLreconciliation.h"
#include "report/ExtraOutputs.h"
#include "treeio/Input.h"

namespace {

// The run writes with flushes, so a full disk or a closed descriptor shows as a failed stream.
// Standard output also carries the process output, which must not be lost silently either.
void checkOutput(Streams& streams) {
  streams.extraFiles.check();
  if (!streams.outputPath.empty() && streams.outputFile.fail()) {
    fail("cannot write output file " + streams.outputPath);
  }
  if (!std::cout) fail("cannot write to standard output");
}

// Tables too large for the memory left surface as bad_alloc (or length_error for a size no vector
// can hold) from deep inside a pass. The engine is released before the message is printed, since
// its tables may still hold nearly all the memory there is. A stream that fails while reading (a
// directory, an I/O error) throws from its buffer. Anything else is a fault of the program, but in
// a pipeline one ERROR line and status 1 serve better than an abort.
template <class Step>
void guarded(Step step, const char* memoryMessage, const Streams& streams,
             std::unique_ptr<DTLreconciliation>& engine) {
  try {
    step();
  } catch (const std::bad_alloc&) {
    engine.reset();
    fail(memoryMessage);
  } catch (const std::length_error&) {
    engine.reset();
    fail(memoryMessage);
  } catch (const std::ios_base::failure&) {
    engine.reset();
    fail(streams.inputPath.empty() ? std::string("cannot read standard input")
                                   : "cannot read input file " + streams.inputPath);
  } catch (const std::exception& e) {
    const std::string what = e.what();
    engine.reset();
    fail("unexpected failure: " + what);
  }
}

}  // namespace

int runJobSequence(Streams& streams, const RunOptions& options) {
  Input input(*streams.input);
  std::unique_ptr<DTLreconciliation> engine;
  guarded(
      [&] {
        engine = std::make_unique<DTLreconciliation>();
        if (options.speciesMap) engine->speciesMap = &*options.speciesMap;
        engine->reroot = options.reroot;
        engine->readTrees(input, options.noTX, options.reroot);
      },
      "not enough memory to read the trees", streams, engine);

  // Only the reconciliation is timed, not the reading.
  const std::time_t t0 = std::time(nullptr);
  ExtraOutputs extraOutputs(streams.extraFiles.streams());
  if (extraOutputs.any()) engine->extraOutputs = &extraOutputs;
  engine->threads = options.threads;
  std::optional<TreeProgress> progress;
  if (wantProgress(quiet, streams.outputPath.empty() && !options.summary)) {
    progress.emplace(engine->geneTrees.size());
    engine->progress = &*progress;
  }
  guarded(
      [&] {
        engine->run(*streams.output, DTLreconciliation::ReRootAll, options.summary, options.noTL,
                    options.noTX);
      },
      "not enough memory to reconcile the gene trees", streams, engine);
  if (progress) progress->finish();
  const std::time_t t1 = std::time(nullptr);
  engine.reset();
  checkOutput(streams);

  if (!quiet) {
    const std::string cut = streams.extraFiles.svg.notice();
    if (!cut.empty()) std::cout << cut << std::endl;
    std::cout << std::endl << "time: " << static_cast<double>(t1 - t0) << "s" << std::endl;
  }
  if (streams.outputFile.is_open()) streams.outputFile.close();
  streams.extraFiles.close();
  if (streams.inputFile.is_open()) streams.inputFile.close();
  checkOutput(streams);
  return 0;
}
