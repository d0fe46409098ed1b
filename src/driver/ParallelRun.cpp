#include "driver/ParallelRun.h"

#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <new>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "base/Fatal.h"
#include "driver/LargeStack.h"
#include "driver/Progress.h"
#include "engine/DTLreconciliation.h"
#include "engine/DeferredChoices.h"
#include "engine/DrawPlan.h"
#include "report/ExtraOutputs.h"

namespace {

/// Levels of recursion a worker's stack holds: the engine and the walk recurse once per level of
/// the gene tree and of the species tree; the budget per level is generous (sanitizer builds).
std::size_t levelsThisStackHolds() {
  constexpr std::size_t FULL_STACK = std::size_t{4} << 30;
  constexpr std::size_t BYTES_PER_LEVEL = 16 << 10;
  pthread_attr_t attributes;
  std::size_t bytes = 0;
  if (pthread_getattr_np(pthread_self(), &attributes) == 0) {
    pthread_attr_getstacksize(&attributes, &bytes);
    pthread_attr_destroy(&attributes);
  }
  // A stack as large as the program thread's takes whatever that thread takes.
  if (bytes >= FULL_STACK) return SIZE_MAX;
  return bytes / BYTES_PER_LEVEL;
}

/// The number of levels below and including root (without recursing: trees may be very deep).
template <class Node>
std::size_t height(Node* root) {
  std::size_t deepest = 0;
  std::vector<std::pair<Node*, std::size_t>> open;
  if (root) open.push_back({root, 1});
  while (!open.empty()) {
    auto [node, level] = open.back();
    open.pop_back();
    deepest = std::max(deepest, level);
    for (int i = 0; i < 2; ++i) {
      if (Node* child = node->child(i)) open.push_back({child, level + 1});
    }
  }
  return deepest;
}

/// One gene tree on its way through the run. Owned by the pipeline; a stage change is made under
/// the pipeline's lock and hands the job to whoever acts on the new stage.
struct TreeJob {
  enum class Stage { Planning, Planned, Ready, Reconciling, Done, Failed };
  Stage stage = Stage::Planning;
  DrawPlan plan = DrawPlan::tagged();
  /// Whether planning keeps the tree's tables (`tables`, `cells` of them), so that its draws are
  /// made from them and its passes run once; otherwise the tree is reconciled again in full.
  bool keep = false;
  std::size_t cells = 0;
  PlannedTables tables;
  /// The generator before this tree: what the trees before it hand over (saveGenerator gives it
  /// as text, for a hand-off between processes).
  boost::random::mt19937 startState;
  /// The generator after this tree, as the plan has it; the real run must end there.
  boost::random::mt19937 endState;
  bool drawsDiffer = false;

  // What the tree adds to the run.
  std::string report;
  ExtraTree extra;
  int totalCost = 0, totalDuplications = 0, totalTransfers = 0, totalLosses = 0, totalTL = 0,
      totalTX = 0;
  Count solutionCount;
  std::vector<DTLreconciliation::rootMapping> rootCandidates;
};

/// A worker's own engine over the run's trees: its own tables, searches, generator and outputs.
class WorkerEngine {
 public:
  explicit WorkerEngine(const DTLreconciliation& run) {
    engine.speciesTree = run.speciesTree;
    try {
      engine.columns = run.columns;
      engine.columnOfPosition = run.columnOfPosition;
      engine.searchKind = run.searchKind;
      engine.searches = engine.makeSearches();
      engine.searches->prepareSpecies();
      if (run.extraOutputs) {
        extras = std::make_unique<ExtraOutputs>(run.extraOutputs->streams(), true);
        engine.extraOutputs = extras.get();
      }
    } catch (...) {
      // The destructor does not run for a constructor that throws, and the engine would delete
      // the run's species tree.
      engine.speciesTree = nullptr;
      throw;
    }
  }
  // The trees belong to the run's engine.
  ~WorkerEngine() { engine.speciesTree = nullptr; }
  WorkerEngine(const WorkerEngine&) = delete;
  WorkerEngine& operator=(const WorkerEngine&) = delete;

  DTLreconciliation engine;
  std::unique_ptr<ExtraOutputs> extras;
};

class Pipeline {
 public:
  Pipeline(DTLreconciliation& run, std::ostream& output, bool summaryMode, bool noTLEvents,
           unsigned threads)
      : engine(run),
        out(output),
        summary(summaryMode),
        noTL(noTLEvents),
        total(run.geneTrees.size()),
        window(4 * static_cast<std::size_t>(threads)),
        jobs(run.geneTrees.size()) {
    // Where the system runs out of threads (or of address space for their stacks), the run makes
    // do with those that started.
    for (unsigned t = 0; t < threads; ++t) {
      auto worker = std::make_unique<LargeStackThread>([this] { work(); });
      if (!worker->started()) break;
      workers.push_back(std::move(worker));
    }
  }

  /// A failure on the calling thread must not leave the workers running on the trees the engine
  /// is about to release.
  ~Pipeline() { stop(); }

  /// Writes the trees in order; returns the position of the first tree that failed on a worker
  /// (the number of trees when none did). The workers have stopped then, and the engine's
  /// generator is set to where that tree starts.
  std::size_t run();

 private:
  void work();
  std::unique_ptr<WorkerEngine> makeWorker();
  void plan(WorkerEngine& worker, std::size_t position, TreeJob& job);
  /// The real run of a tree from its start; `direct` when it had no plan (it then gives the end).
  void reconcile(WorkerEngine& worker, std::size_t position, TreeJob& job, bool direct);
  /// Replays the plans of the planned trees at the front, in input order; called with the lock
  /// held by the one worker that takes the turn.
  void sequence(std::unique_lock<std::mutex>& lock);
  void write(TreeJob& job);
  /// Stops the workers once their current tree is done.
  void stop();

  DTLreconciliation& engine;
  std::ostream& out;
  const bool summary;
  const bool noTL;
  const std::size_t total;
  /// Trees planned ahead of the last one written: bounds the plans and buffers held at once.
  const std::size_t window;
  /// A tree whose kept tables would take the cells held at once beyond this is planned without
  /// them: a huge tree is never held at its planning size, which is several times its size in a
  /// real run.
  const std::size_t keptCellsAtMost = keptCellsBound;
  std::size_t keptCells = 0;

  std::mutex mutex;
  std::condition_variable workReady;  ///< a tree to plan or reconcile, or stopping
  std::condition_variable jobDone;    ///< a worker finished a step
  std::vector<std::unique_ptr<TreeJob>> jobs;
  std::deque<std::size_t> ready;  ///< sequenced trees waiting for a worker, in input order
  std::size_t nextToPlan = 0;
  std::size_t nextToSequence = 0;
  std::size_t nextToWrite = 0;
  /// A worker is replaying plans, or reconciling the tree at the front straight from the
  /// generator: only it touches the engine's generator meanwhile.
  bool generatorBusy = false;
  bool stopping = false;
  std::vector<std::unique_ptr<LargeStackThread>> workers;
};

void Pipeline::work() {
  // An error on this thread is handled by the thread that writes, in input order.
  DeferExits deferred;
  std::unique_ptr<WorkerEngine> worker = makeWorker();
  // Where the system gave this thread a smaller stack than the program thread's, a tree too deep
  // for it fails here and is reconciled on the program thread.
  const std::size_t levels = levelsThisStackHolds();
  const std::size_t speciesLevels = height(engine.speciesTree->root);
  std::unique_lock<std::mutex> lock(mutex);
  for (;;) {
    // Reconciling comes first: it lets the writing go on and frees the plans and buffers.
    std::size_t position = 0;
    bool reconciling = false;
    bool direct = false;
    if (stopping) return;
    if (!ready.empty()) {
      position = ready.front();
      ready.pop_front();
      reconciling = true;
      jobs[position]->stage = TreeJob::Stage::Reconciling;
    } else if (nextToPlan < total && nextToPlan < nextToWrite + window) {
      std::unique_ptr<TreeJob> made;
      try {
        made = std::make_unique<TreeJob>();
      } catch (const std::bad_alloc&) {
        // A tree on another worker holds the memory there is; it fails and frees it, or the run
        // stops. Either way this thread looks again shortly.
        workReady.wait_for(lock, std::chrono::milliseconds(1));
        continue;
      }
      position = nextToPlan++;
      jobs[position] = std::move(made);
      TreeJob& fresh = *jobs[position];
      fresh.cells = engine.geneTrees[position]->nodes.size() * engine.speciesTree->nodes.size();
      // Every tree before this one has its start: it needs no plan, it can take the generator
      // and run for real at once.
      if (!generatorBusy && nextToSequence == position) {
        generatorBusy = true;
        direct = reconciling = true;
        jobs[position]->startState = engine.generator;
        jobs[position]->stage = TreeJob::Stage::Reconciling;
        ++nextToSequence;
      } else if (keptCells + fresh.cells <= keptCellsAtMost) {
        fresh.keep = true;
        keptCells += fresh.cells;
      }
    } else {
      workReady.wait(lock);
      continue;
    }
    TreeJob& job = *jobs[position];
    lock.unlock();
    bool failed = !worker;
    try {
      if (levels != SIZE_MAX && speciesLevels + height(engine.geneTrees[position]->root) > levels) {
        failed = true;
      }
      if (!failed && reconciling) reconcile(*worker, position, job, direct);
      if (!failed && !reconciling) plan(*worker, position, job);
    } catch (...) {
      failed = true;
    }
    // Whatever a failure left in the engine's tables and searches is not used again.
    if (failed) worker = makeWorker();
    if (failed) job.tables = PlannedTables{};
    lock.lock();
    if (job.keep && (reconciling || failed)) keptCells -= job.cells;
    job.stage = failed        ? TreeJob::Stage::Failed
                : reconciling ? TreeJob::Stage::Done
                              : TreeJob::Stage::Planned;
    if (reconciling || failed) jobDone.notify_one();
    // A tree run straight from the generator hands on where it left it. After a failure the
    // generator stays taken: nothing after that tree is written from this pipeline.
    if (direct && !failed) {
      engine.generator = job.endState;
      generatorBusy = false;
    }
    // Whoever finishes the plan at the front, or the tree before it, replays the plans.
    const bool atFront = position == nextToSequence || position + 1 == nextToSequence;
    if (!generatorBusy && !failed && atFront) sequence(lock);
  }
}

std::unique_ptr<WorkerEngine> Pipeline::makeWorker() {
  // Without an engine (no memory left) the worker fails every tree it takes, so that the calling
  // thread reconciles them.
  try {
    return std::make_unique<WorkerEngine>(engine);
  } catch (...) {
    return nullptr;
  }
}

void Pipeline::plan(WorkerEngine& worker, std::size_t position, TreeJob& job) {
  DTLreconciliation& e = worker.engine;
  if (!job.keep) job.plan = DrawPlan{};
  e.plan = &job.plan;
  e.planned = job.keep ? &job.tables : nullptr;
  try {
    e.planGeneTree(*engine.geneTrees[position], static_cast<int>(position), noTL);
  } catch (...) {
    e.plan = nullptr;
    e.planned = nullptr;
    throw;
  }
  e.plan = nullptr;
  e.planned = nullptr;
}

void Pipeline::reconcile(WorkerEngine& worker, std::size_t position, TreeJob& job, bool direct) {
  DTLreconciliation& e = worker.engine;
  e.generator = job.startState;
  e.totalCost = e.totalDuplications = e.totalTransfers = e.totalLosses = e.totalTL = e.totalTX = 0;
  std::ostringstream text;
  GeneTreeRooted& tree = *engine.geneTrees[position];
  if (job.keep) {
    e.drawPlannedTree(text, tree, static_cast<int>(position), summary, job.plan, job.tables);
  } else {
    e.reconcileGeneTree(text, tree, static_cast<int>(position), summary, noTL);
  }
  job.plan = DrawPlan{};
  if (direct) job.endState = e.generator;
  job.drawsDiffer = !(e.generator == job.endState);
  job.report = text.str();
  job.totalCost = e.totalCost;
  job.totalDuplications = e.totalDuplications;
  job.totalTransfers = e.totalTransfers;
  job.totalLosses = e.totalLosses;
  job.totalTL = e.totalTL;
  job.totalTX = e.totalTX;
  job.solutionCount = e.solutionCount;
  job.rootCandidates = e.rootCandidates;
  if (worker.extras) job.extra = worker.extras->takeTree();
}

void Pipeline::sequence(std::unique_lock<std::mutex>& lock) {
  generatorBusy = true;
  while (!stopping && nextToSequence < total && jobs[nextToSequence] &&
         jobs[nextToSequence]->stage == TreeJob::Stage::Planned) {
    TreeJob& job = *jobs[nextToSequence];
    lock.unlock();
    job.startState = engine.generator;
    job.plan.replay(engine.generator);
    // The tree's own draws need the plan again only where its tables are kept.
    if (!job.keep) job.plan = DrawPlan{};
    job.endState = engine.generator;
    lock.lock();
    job.stage = TreeJob::Stage::Ready;
    ready.push_back(nextToSequence++);
    workReady.notify_one();
  }
  generatorBusy = false;
  // The tree at the front may now run straight from the generator.
  workReady.notify_one();
}

void Pipeline::stop() {
  {
    std::lock_guard<std::mutex> lock(mutex);
    stopping = true;
  }
  workReady.notify_all();
  workers.clear();
}

void Pipeline::write(TreeJob& job) {
  // Thrown, not failed: the workers must stop before the process may end.
  if (job.drawsDiffer) throw std::logic_error("the draws of a gene tree differ from its plan");
  if (!job.report.empty()) {
    out.write(job.report.data(), static_cast<std::streamsize>(job.report.size()));
    out.flush();
  }
  engine.totalCost += job.totalCost;
  engine.totalDuplications += job.totalDuplications;
  engine.totalTransfers += job.totalTransfers;
  engine.totalLosses += job.totalLosses;
  engine.totalTL += job.totalTL;
  engine.totalTX += job.totalTX;
  engine.solutionCount = std::move(job.solutionCount);
  engine.rootCandidates = std::move(job.rootCandidates);
  if (engine.extraOutputs) engine.extraOutputs->addTree(job.extra);
}

std::size_t Pipeline::run() {
  // Without a worker every tree is reconciled here.
  if (workers.empty()) return 0;
  std::unique_lock<std::mutex> lock(mutex);
  while (nextToWrite < total) {
    TreeJob* next = jobs[nextToWrite].get();
    if (next && next->stage == TreeJob::Stage::Failed) {
      const std::size_t failed = nextToWrite;
      lock.unlock();
      stop();
      // Planned trees carry their start; the first unplanned one starts where the generator is.
      if (failed < nextToSequence) engine.generator = next->startState;
      return failed;
    }
    if (next && next->stage == TreeJob::Stage::Done) {
      std::unique_ptr<TreeJob> job = std::move(jobs[nextToWrite]);
      lock.unlock();
      write(*job);
      job.reset();
      if (engine.progress) engine.progress->treesDone(nextToWrite + 1);
      lock.lock();
      ++nextToWrite;
      // The window moved on: there may be a tree to plan.
      workReady.notify_all();
      continue;
    }
    jobDone.wait(lock);
  }
  return total;
}

}  // namespace

std::size_t keptCellsBound = std::size_t{1} << 22;

void reconcileInParallel(DTLreconciliation& engine, std::ostream& out, bool summary, bool noTL) {
  const std::size_t trees = engine.geneTrees.size();
  const unsigned threads = static_cast<unsigned>(std::min<std::size_t>(engine.threads, trees));
  std::size_t failed = trees;
  {
    Pipeline pipeline(engine, out, summary, noTL, threads);
    failed = pipeline.run();
  }
  // The workers have stopped: the rest runs here, one tree after the other, as without threads.
  if (failed < trees) engine.reconcileSequentially(out, summary, noTL, failed);
}

unsigned availableProcessors() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    const int count = CPU_COUNT(&set);
    if (count > 0) return static_cast<unsigned>(count);
  }
  const unsigned hardware = std::thread::hardware_concurrency();
  return hardware > 0 ? hardware : 1;
}
