#pragma once

#include <array>
#include <fstream>
#include <string>

#include "driver/SvgFolder.h"
#include "report/ExtraOutputs.h"

/// The files of the outputs other tools read (--recphyloxml, --nhx, --events, --branches,
/// --transfers) and the folder of the pictures (--svg): opened and checked up front with the -o
/// file, so a bad path costs nothing, and checked again after the run, so a failed write never
/// passes for success.
class ExtraFiles {
 public:
  /// Reads the options and creates the files. Ends the process on a missing name, a file that
  /// cannot be created, or one that is the input file, the map file, the -o file or another of
  /// these outputs. Empty paths stand for files not given.
  void open(const std::string& inputPath, const std::string& outputPath,
            const std::string& mapPath);
  ExtraStreams streams();
  /// Flushes every file and ends the process if any write failed.
  void check();
  void close();
  /// The pictures' folder (inactive without --svg).
  SvgFolder svg;

 private:
  struct File {
    const char* key;
    std::string path;
    std::ofstream stream;
  };
  std::array<File, 5> files{{{"--recphyloxml", {}, {}},
                             {"--nhx", {}, {}},
                             {"--events", {}, {}},
                             {"--branches", {}, {}},
                             {"--transfers", {}, {}}}};
};
