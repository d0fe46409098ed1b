#pragma once

#include <memory>
#include <optional>
#include <ostream>
#include <string>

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

/// What one gene tree adds to the outputs: the text of each per-tree output (its picture
/// included), and the recorded walk that the sums over all gene trees take in.
struct ExtraTree {
  int number = 0;  ///< 1-based input position
  std::string recPhyloXml;
  std::string nhx;
  std::string events;
  std::string picture;  ///< empty when the tree gets no picture
  std::unique_ptr<SampledTree> sampled;
};

/// The outputs other tools read and the pictures, all fed by the one walk of each sampled
/// reconciliation: the run opens them, every gene tree hands over its recorded walk, and the run
/// closes them. They make no random draws and change nothing the engine prints. A gene tree's text
/// is formatted whole and written in one piece, so runs that reconcile gene trees on other threads
/// write the same bytes.
class ExtraOutputs {
 public:
  /// With `holdTrees` set, finished gene trees are kept for takeTree() instead of being written
  /// (the outputs of a worker thread; only which streams are set matters then).
  explicit ExtraOutputs(const ExtraStreams& streams, bool holdTrees = false)
      : to(streams), holding(holdTrees) {}
  bool any() const { return to.any(); }
  const ExtraStreams& streams() const { return to; }

  void beginRun(const DTLreconciliation& engine);
  /// The writer that records the walk of gene tree `root` (its 0-based input position).
  ReconciliationWriter& beginTree(const DTLreconciliation& engine, GeneNodeRooted* root,
                                  int position);
  /// Formats what the recorded walk gives to every per-tree output, then adds the tree (or holds
  /// it); cost is the tree's minimum cost M, from which (with the engine's event counts) its
  /// losses follow.
  void endTree(const DTLreconciliation& engine, int cost);
  /// The last gene tree held.
  ExtraTree takeTree();
  /// Writes a gene tree's text to every per-tree output and adds its walk to the sums.
  void addTree(ExtraTree& tree);
  void endRun(const DTLreconciliation& engine);

 private:
  ExtraStreams to;
  bool holding;
  std::optional<RecPhyloXmlWriter> xml;
  std::optional<EventTable> events;
  std::unique_ptr<BranchTotals> totals;
  std::unique_ptr<SampledTree> current;
  ExtraTree held;
  int trees = 0;
};
