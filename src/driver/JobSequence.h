#pragma once

#include <fstream>
#include <iostream>
#include <optional>
#include <string>

#include "driver/ExtraFiles.h"
#include "treeset/SpeciesMap.h"

/// The input and output the program entry picked; the files stay open until the job sequence ends.
struct Streams {
  std::ifstream inputFile;
  std::ofstream outputFile;
  /// Path of the input file; empty when the trees come from standard input.
  std::string inputPath;
  /// Path of the output file; empty when the reconciliation goes to standard output.
  std::string outputPath;
  /// Path of the --map file; empty when the species come from the labels.
  std::string mapPath;
  std::istream* input = &std::cin;
  std::ostream* output = &std::cout;
  /// The outputs other tools read, where asked for.
  ExtraFiles extraFiles;
};

/// The command-line switches the run itself needs.
struct RunOptions {
  bool summary = false;
  bool noTL = false;
  bool noTX = false;
  /// The species of the gene leaves from --map, read up front; empty to map by label prefix.
  std::optional<SpeciesMap> speciesMap;
  /// Root every gene tree on its branch of least reconciliation cost.
  bool reroot = false;
  /// Gene trees reconciled at once (--threads; 0 has been replaced by the processors available).
  unsigned threads = 1;
};

/// Reads all trees, reconciles every gene tree, prints the time line and closes the files.
/// Returns the exit status (0); every failure ends the process on its own, also running out of
/// memory and a read error of the input.
int runJobSequence(Streams& streams, const RunOptions& options);
