#pragma once

#include <fstream>
#include <string>
#include <vector>

#include "report/PictureFolder.h"

/// The folder of --svg: created if missing and checked up front, before any input is read; it
/// holds summary.svg and tree-K.svg for gene tree K, the latter for the first TREE_LIMIT gene trees
/// only unless --svg-all is given.
class SvgFolder : public PictureFolder {
 public:
  static constexpr int TREE_LIMIT = 100;

  /// Reads --svg and --svg-all. Ends the process on a missing name, a path that is not a folder or
  /// cannot be created or written, or one of `otherFiles` (input and outputs) that a picture would
  /// overwrite.
  void open(const std::vector<std::string>& otherFiles);
  bool active() const { return !folder.empty(); }

  std::ostream* treePicture(int number) override;
  bool drawsPicture(int number) const override { return all || number <= TREE_LIMIT; }
  void treePictureDone() override;
  std::ostream& summaryPicture() override { return summary; }

  /// Flushes the summary picture and ends the process if a write failed.
  void check();
  void close();
  /// The line telling that only the first pictures were written; empty when none were left out.
  std::string notice() const;

 private:
  std::string pathOf(const std::string& name) const;

  std::string folder;
  bool all = false;
  int offered = 0, written = 0;
  std::ofstream summary, tree;
  std::string treePath;
};
