#include "driver/ProgramEntry.h"

#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <new>
#include <string>
#include <system_error>
#include <vector>

#include "base/Fatal.h"
#include "base/Settings.h"
#include "driver/Argument.h"
#include "driver/Interrupt.h"
#include "driver/JobSequence.h"
#include "driver/ParallelRun.h"

namespace {

// Costs beyond this bound could overflow the 32-bit sums of the cost recurrences.
constexpr int COST_BOUND = 100000;

struct Flags {
  bool help = false;
  bool version = false;
  RunOptions run;
};

/// Finds a key and marks it used; null when the command line lacks it.
Argument* lookUp(const std::string& key) {
  auto found = Argument::args.find(key);
  if (found == Argument::args.end()) return nullptr;
  found->second.used = true;
  return &found->second;
}

/// The long key of a flag is consulted only when the short one is absent, so giving both leaves
/// the long one unknown.
bool flag(const std::string& shortKey, const std::string& longKey) {
  return lookUp(shortKey) != nullptr || lookUp(longKey) != nullptr;
}

/// Both keys of a value option are marked; the short key's value wins.
Argument* valueOption(const std::string& shortKey, const std::string& longKey) {
  Argument* shortArg = lookUp(shortKey);
  Argument* longArg = lookUp(longKey);
  return shortArg != nullptr ? shortArg : longArg;
}

void readSetting(const std::string& key, int& setting) {
  if (Argument* arg = lookUp(key)) arg->convert(setting);
}

unsigned int readSeed() {
  unsigned int seed = static_cast<std::uint32_t>(std::time(nullptr)) % 65535u;
  if (Argument* arg = lookUp("--seed")) arg->convert(seed);
  return seed;
}

Flags readFlags() {
  Flags flags;
  flags.help = flag("-h", "--help");
  quiet = flag("-q", "--quiet");
  setInterruptQuiet(quiet);
  flags.version = flag("-v", "--version");
  flags.run.summary = flag("-s", "--summary");
  flags.run.noTL = lookUp("--noTL") != nullptr;
  flags.run.noTX = lookUp("--noTX") != nullptr;
  flags.run.reroot = lookUp("--reroot") != nullptr;
  return flags;
}

/// --threads N: N gene trees at once; 0 for every processor the process may use.
unsigned readThreads() {
  int threads = 1;
  Argument* arg = lookUp("--threads");
  if (arg) arg->convert(threads);
  // Each thread holds one gene tree's tables: more threads than that would only cost memory.
  constexpr int MOST_THREADS = 1024;
  if (threads < 0 || threads > MOST_THREADS) {
    fail("--threads takes a number from 0 to " + std::to_string(MOST_THREADS));
  }
  return threads == 0 ? availableProcessors() : static_cast<unsigned>(threads);
}

void readCosts() {
  readSetting("-D", DCOST);
  readSetting("-T", TCOST);
  readSetting("-L", LCOST);
  readSetting("-TL", TLCOST);
  readSetting("-TX", TXCOST);
  readSetting("--type", TYPE);
  if (TYPE < 0 || TYPE > 2) fail("Invalid argument for --type");
  THRESHOLD = 10;
  readSetting("--thr", THRESHOLD);
  // Integer division truncates toward zero, as the default is documented.
  ADD = TCOST / 2;
  readSetting("--add", ADD);
}

/// Settings the engine cannot work with: a zero divisor or costs that could overflow.
void rejectUnusableCosts() {
  const struct {
    const char* key;
    int value;
  } costs[] = {{"-D", DCOST},   {"-T", TCOST},   {"-L", LCOST},
               {"-TL", TLCOST}, {"-TX", TXCOST}, {"--add", ADD}};
  for (const auto& cost : costs) {
    if (cost.value < -COST_BOUND || cost.value > COST_BOUND) {
      fail(std::string("cost ") + cost.key + " must lie between -100000 and 100000");
    }
  }
  if (LCOST == 0) fail("loss cost must not be 0");
  if (TYPE == 2 && THRESHOLD == 0) fail("threshold must not be 0 with transfer cost type 2");
}

void openInput(Streams& streams) {
  Argument* arg = valueOption("-i", "--input");
  if (arg == nullptr) return;
  const std::string& path = arg->value;
  if (!quiet) std::cout << "Input file: " << path << std::endl;
  streams.inputFile.open(path);
  if (!streams.inputFile.is_open()) fail("input file " + path + " not found");
  // A directory opens like a file and only fails on the first read, which would otherwise look
  // like a read error (or, on some systems, like empty input).
  std::error_code error;
  if (std::filesystem::is_directory(path, error)) fail("input file " + path + " is a directory");
  streams.inputPath = path;
  streams.input = &streams.inputFile;
}

/// Read whole before the trees, so that a bad map costs no reading time.
void readSpeciesMap(Streams& streams, RunOptions& run) {
  Argument* arg = lookUp("--map");
  if (arg == nullptr) return;
  const std::string& path = arg->value;
  if (path.empty()) fail("option --map needs a file name");
  std::ifstream file(path);
  if (!file.is_open()) fail("map file " + path + " not found");
  std::error_code error;
  if (std::filesystem::is_directory(path, error)) fail("map file " + path + " is a directory");
  try {
    run.speciesMap = SpeciesMap::read(file, path);
  } catch (const std::bad_alloc&) {
    fail("not enough memory to read the map file " + path);
  }
  streams.mapPath = path;
}

void openOutput(Streams& streams) {
  Argument* arg = valueOption("-o", "--output");
  if (arg == nullptr) return;
  const std::string& path = arg->value;
  if (!quiet) std::cout << "Output file: " << path << std::endl;
  // Truncating the input before it is read would destroy it and then report a missing tree.
  std::error_code error;
  if (!streams.inputPath.empty() && std::filesystem::equivalent(streams.inputPath, path, error)) {
    fail("output file " + path + " is the input file");
  }
  if (!streams.mapPath.empty() && std::filesystem::equivalent(streams.mapPath, path, error)) {
    fail("output file " + path + " is the map file");
  }
  streams.outputFile.open(path, std::ios::out | std::ios::trunc);
  if (!streams.outputFile.is_open()) fail("Output file " + path + " not created");
  streams.outputPath = path;
  streams.output = &streams.outputFile;
}

void printSettings(const RunOptions& run) {
  if (quiet) return;
  std::cout << "Duplication cost: " << DCOST << ", Transfer cost: " << TCOST
            << ", Loss cost: " << LCOST;
  if (!run.noTL) std::cout << ", TL cost: " << TLCOST;
  if (!run.noTX) std::cout << ", TX cost: " << TXCOST;
  std::cout << std::endl;
  if (TYPE > 0) {
    std::cout << "Using Type " << TYPE << " variable transfer costs. Threshold: " << THRESHOLD
              << ", Additional transfer cost: " << ADD << std::endl;
  }
}

/// Only the first unknown key (in key order) is named.
void rejectUnknownArguments(const char* program) {
  const std::vector<Argument*> unused = Argument::unusedArgs();
  if (unused.empty()) return;
  std::cerr << "ERROR: Unknown argument " << unused.front()->name << std::endl;
  std::cerr << "Try " << program << " --help for a list of arguments" << std::endl;
  terminate(1);
}

void printUsage(const char* program) {
  static const char* const lines[] = {
      "  -i, --input                 input file",
      "  -o, --output                output file",
      "  -D,                         Duplication cost (whole number only, default value 2)",
      "  -T,                         Transfer cost (whole number only, default value 3)",
      "  -L,                         Loss cost (whole number only, default value 1)",
      "  -TL,                        TL cost (whole number only, default value 4)",
      "  -TX,                        TX cost (whole number only, default value 4)",
      "  --noTL,                     disable TL events",
      "  --noTX,                     disable TX events (must also disable TL events)",
      "  --type  0|1|2               type of transfer cost to use",
      "                                0 - Fixed transfer cost [default]",
      "                                1 - Simple threshold based variable transfer cost",
      "                                2 - General threshold based variable transfer cost",
      "  --thr <whole number>        threshold value for use with types 1 and 2 above (default 10)",
      "  --add <whole number>        additional transfer cost for use with types 1 and 2 above",
      "                              (default value is transfer cost divided by 2, rounded down)",
      "  --seed <whole number>       set a user defined random number generator seed.",
      "  -q, --quiet                 no process output",
      "  -s, --summary               only output summary statistics",
      "  -v, --version               version number",
      "  -h, --help                  brief help message",
  };
  // Options added to the program since: blocks of their own (a blank line before each), after
  // the usage text.
  static const char* const extensions[] = {
      "",
      "Outputs for other tools (each written as well as the reconciliation output):",
      "  --recphyloxml FILE          reconciled gene trees as one recPhyloXML document",
      "  --nhx FILE                  reconciled gene trees in NHX Newick, one line per gene tree",
      "  --events FILE               every event of every sampled reconciliation (tab-separated)",
      "  --branches FILE             event totals per species branch (tab-separated)",
      "  --transfers FILE            transfer, TL and TX counts per donor and recipient",
      "",
      "Pictures (self-contained SVG, written as well as the reconciliation output):",
      "  --svg DIR                   DIR/summary.svg: the species tree with the event totals of",
      "                              every branch and the most frequent transfers;",
      "                              DIR/tree-K.svg: gene tree K drawn inside the species tree",
      "  --svg-all                   a picture for every gene tree (otherwise the first 100)",
      "",
      "Input options:",
      "  --map FILE                  the species of every gene leaf from FILE, not from its label:",
      "                              lines \"gene species\" or \"species:gene1;gene2;...\"",
      "",
      "Gene tree options:",
      "  --reroot                    root every gene tree (rooted or unrooted) on its branch of",
      "                              least reconciliation cost",
      "",
      "Performance options:",
      "  --threads N                 reconcile N gene trees at once (default 1; 0: every core",
      "                              available); the output is the same for every N",
  };
  std::cout << "Usage: " << program << " [ARGUMENT]" << std::endl;
  std::cout << std::endl;
  for (const char* line : lines) std::cout << line << std::endl;
  for (const char* line : extensions) std::cout << line << std::endl;
}

/// The usage text and the version line are the whole answer of their runs, so losing them to a
/// full disk or a closed descriptor is a failure too.
int answered() {
  std::cout.flush();
  if (!std::cout) fail("cannot write to standard output");
  return 0;
}

}  // namespace

int programEntry(int argc, char** argv) {
  // An empty argv (possible through execve) has no program path to print.
  const char* program = argc > 0 && argv[0] != nullptr ? argv[0] : "";
  // Nothing here mixes C stdio with the streams, and unsynchronised standard input is read
  // several times faster. Must come before any input or output.
  std::ios::sync_with_stdio(false);
  Argument::add(argc, argv);
  const unsigned int seed = readSeed();
  srand(seed);

  Flags flags = readFlags();
  if (flags.run.noTL && !flags.run.noTX) fail("cannot enable TX events without TL events.");
  readCosts();
  rejectUnusableCosts();
  flags.run.threads = readThreads();

  Streams streams;
  openInput(streams);
  readSpeciesMap(streams, flags.run);
  openOutput(streams);
  streams.extraFiles.open(streams.inputPath, streams.outputPath, streams.mapPath);
  printSettings(flags.run);

  // The version answer skips even the unknown-argument check.
  if (flags.version) {
    std::cout << version << std::endl;
    return answered();
  }
  rejectUnknownArguments(program);
  if (!quiet) std::cout << "Random seed: " << seed << std::endl;
  if (flags.help) {
    printUsage(program);
    return answered();
  }
  return runJobSequence(streams, flags.run);
}
