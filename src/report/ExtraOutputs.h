#pragma once

#include <memory>
#include <optional>
#include <ostream>

#include "report/BranchTotals.h"
#include "report/EventTable.h"
#include "report/NhxWriter.h"
#include "report/PictureFolder.h"
#include "report/RecPhyloXmlWriter.h"
#include "report/SampledTree.h"

/// The streams of the outputs beyond the text report; null where an output is not asked for.
struct ExtraStreams {
  std::ostream* recPhyloXml = nullptr;
  std::ostream* nhx = nullptr;
  std::ostream* events = nullptr;
  std::ostream* branches = nullptr;
  std::ostream* transfers = nullptr;
  PictureFolder* pictures = nullptr;

  bool any() const { return recPhyloXml || nhx || events || branches || transfers || pictures; }
};

/// The outputs other tools read and the pictures, all fed by the one walk of each sampled
/// reconciliation: the run opens them, every gene tree hands over its recorded walk, and the run
/// closes them. They make no random draws and change nothing the engine prints.
class ExtraOutputs {
 public:
  explicit ExtraOutputs(const ExtraStreams& streams) : to(streams) {}
  bool any() const { return to.any(); }

  void beginRun(const DTLreconciliation& engine);
  /// The writer that records the walk of gene tree `root` (its 0-based input position).
  ReconciliationWriter& beginTree(const DTLreconciliation& engine, GeneNodeRooted* root,
                                  int position);
  /// Writes what the recorded walk gives to every per-tree output and adds it to the sums; cost is
  /// the tree's minimum cost M, from which (with the engine's event counts) its losses follow.
  void endTree(const DTLreconciliation& engine, int cost);
  void endRun(const DTLreconciliation& engine);

 private:
  ExtraStreams to;
  std::optional<RecPhyloXmlWriter> xml;
  std::optional<NhxWriter> nhx;
  std::optional<EventTable> events;
  std::unique_ptr<BranchTotals> totals;
  std::unique_ptr<SampledTree> current;
  int trees = 0;
};
