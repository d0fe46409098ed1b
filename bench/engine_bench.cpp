// Times the engine with the indexed searches and with the reference scans, on seeded random
// inputs over a grid of sizes and on real data sets. Every run happens in a forked child, so that
// its peak memory is its own; the two engines' outputs are compared by hash.
//
// Usage: engine_bench [--data DIR] [--limit SECONDS] [--species 100,500] [--genes 100,500]
//   --data DIR       also run every DIR/*/input.nwk (default: none)
//   --limit SECONDS  skip a reference run predicted to take longer (default 180)

#include <sys/resource.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

#include "base/Fatal.h"
#include "base/Settings.h"
#include "engine/DTLreconciliation.h"
#include "support/RandomTrees.h"
#include "treeio/Input.h"

namespace {

using Kind = DTLreconciliation::SearchKind;

/// A species tree of s leaves and one gene tree of g leaves on random species, both binary.
std::string gridInput(int s, int g) {
  Rng rng(static_cast<uint32_t>(s * 7919 + g));
  std::string text = randomSpeciesTree(rng, s) + "\n";
  return text + randomGeneTree(rng, s, g) + "\n";
}

/// Hashes what is written to it (FNV-1a), so that huge outputs need no memory.
class HashBuf : public std::streambuf {
 public:
  uint64_t hash = 1469598103934665603ull;

 protected:
  int_type overflow(int_type c) override {
    if (c != traits_type::eof()) add(static_cast<char>(c));
    return c;
  }
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    for (std::streamsize i = 0; i < n; ++i) add(s[i]);
    return n;
  }

 private:
  void add(char c) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 1099511628211ull;
  }
};

/// What a child reports back through its pipe.
struct ChildReport {
  double seconds = 0;
  uint64_t hash = 0;
  uint64_t cells = 0;     ///< sum over gene trees of gene nodes x species nodes
  uint64_t maxCells = 0;  ///< the largest gene tree's share
  uint64_t work = 0;      ///< sum over gene trees of gene nodes x species nodes squared
  long rssBeforeKiB = 0;
  long hwmKiB = 0;
};

long statusKiB(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  const std::size_t length = std::strlen(field);
  while (std::getline(status, line)) {
    if (line.compare(0, length, field) == 0) return std::atol(line.c_str() + length + 1);
  }
  return 0;
}

/// The child: reads the input, runs the engine with the given searches, reports.
ChildReport runEngine(const std::string& text, Kind kind) {
  resetSettings();
  srand(1);
  ChildReport report;
  std::istringstream stream(text);
  Input input(stream);
  DTLreconciliation engine;
  // The reader's multifurcation warnings are not what is measured.
  std::streambuf* err = std::cerr.rdbuf(nullptr);
  engine.readTrees(input, false);
  std::cerr.rdbuf(err);
  const uint64_t m = engine.speciesTree->nodes.size();
  for (GeneTreeRooted* tree : engine.geneTrees) {
    const uint64_t n = tree->nodes.size();
    report.cells += n * m;
    report.maxCells = std::max(report.maxCells, n * m);
    report.work += n * m * m;
  }
  engine.searchKind = kind;
  report.rssBeforeKiB = statusKiB("VmRSS:");
  HashBuf hashBuf;
  std::ostream out(&hashBuf);
  const auto t0 = std::chrono::steady_clock::now();
  engine.run(out, DTLreconciliation::ReRootAll, false, false, false);
  report.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  report.hash = hashBuf.hash;
  report.hwmKiB = statusKiB("VmHWM:");
  return report;
}

struct Measured {
  bool ran = false;
  ChildReport report;
  double peakMiB = 0;
};

Measured measure(const std::string& text, Kind kind) {
  int fds[2];
  if (pipe(fds) != 0) fail("bench: pipe failed");
  std::cout.flush();
  const pid_t pid = fork();
  if (pid < 0) fail("bench: fork failed");
  if (pid == 0) {
    close(fds[0]);
    ChildReport report = runEngine(text, kind);
    if (write(fds[1], &report, sizeof report) != static_cast<ssize_t>(sizeof report)) terminate(2);
    close(fds[1]);
    terminate(0);
  }
  close(fds[1]);
  Measured result;
  ssize_t got = read(fds[0], &result.report, sizeof result.report);
  close(fds[0]);
  int status = 0;
  struct rusage usage;
  wait4(pid, &status, 0, &usage);
  result.ran = got == static_cast<ssize_t>(sizeof result.report) && WIFEXITED(status) &&
               WEXITSTATUS(status) == 0;
  result.peakMiB = usage.ru_maxrss / 1024.0;  // KiB on Linux
  return result;
}

struct Row {
  std::string label;
  int speciesLeaves = 0;  ///< grid inputs only
  int geneLeaves = 0;
  Measured fast, reference;
};

std::vector<int> parseList(const std::string& text) {
  std::vector<int> values;
  std::stringstream stream(text);
  for (std::string item; std::getline(stream, item, ',');)
    values.push_back(std::atoi(item.c_str()));
  return values;
}

std::string readFile(const std::string& path) {
  std::ifstream file(path);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

void printRow(const Row& row) {
  const ChildReport& f = row.fast.report;
  std::printf("%-28s %12llu  fast       %9.2f s %9.1f MiB %7.1f B/cell\n", row.label.c_str(),
              static_cast<unsigned long long>(f.cells), f.seconds, row.fast.peakMiB,
              f.maxCells ? (f.hwmKiB - f.rssBeforeKiB) * 1024.0 / f.maxCells : 0.0);
  if (!row.reference.ran) {
    std::printf("%-28s %12s  reference  skipped (predicted too slow)\n", "", "");
    return;
  }
  const ChildReport& r = row.reference.report;
  std::printf("%-28s %12s  reference  %9.2f s %9.1f MiB   fast/reference %.4f%s\n", "", "",
              r.seconds, row.reference.peakMiB, r.seconds > 0 ? f.seconds / r.seconds : 0.0,
              f.hash == r.hash ? "" : "  OUTPUTS DIFFER");
  std::fflush(stdout);
}

/// Least squares of log(seconds) = a + p log(gene nodes) + q log(species nodes) over the grid.
void printExponents(const std::vector<Row>& rows, bool fast) {
  std::vector<std::array<double, 3>> points;  // log n, log m, log t
  for (const Row& row : rows) {
    const Measured& m = fast ? row.fast : row.reference;
    if (row.geneLeaves == 0 || !m.ran || m.report.seconds <= 0.01) continue;
    const double n = 2.0 * row.geneLeaves - 1;
    const double species = static_cast<double>(m.report.cells) / n;
    points.push_back({std::log(n), std::log(species), std::log(m.report.seconds)});
  }
  if (points.size() < 3) return;
  // Normal equations for three unknowns.
  double a[3][4] = {};
  for (const auto& p : points) {
    const double x[3] = {1, p[0], p[1]};
    for (int i = 0; i < 3; ++i) {
      for (int j = 0; j < 3; ++j) a[i][j] += x[i] * x[j];
      a[i][3] += x[i] * p[2];
    }
  }
  for (int i = 0; i < 3; ++i) {
    int pivot = i;
    for (int k = i + 1; k < 3; ++k) {
      if (std::fabs(a[k][i]) > std::fabs(a[pivot][i])) pivot = k;
    }
    std::swap(a[i], a[pivot]);
    if (std::fabs(a[i][i]) < 1e-12) return;
    for (int k = 0; k < 3; ++k) {
      if (k == i) continue;
      const double f = a[k][i] / a[i][i];
      for (int j = i; j < 4; ++j) a[k][j] -= f * a[i][j];
    }
  }
  std::printf("%s: seconds ~ n^%.2f x m^%.2f (least squares over %zu grid runs)\n",
              fast ? "fast" : "reference", a[1][3] / a[1][1], a[2][3] / a[2][2], points.size());
}

}  // namespace

int main(int argc, char** argv) {
  std::string dataDir;
  double limit = 180;
  std::vector<int> speciesSizes = {100, 500, 1000, 2000};
  std::vector<int> geneSizes = {100, 500, 1000};
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string option = argv[i];
    if (option == "--data") {
      dataDir = argv[i + 1];
    } else if (option == "--limit") {
      limit = std::atof(argv[i + 1]);
    } else if (option == "--species") {
      speciesSizes = parseList(argv[i + 1]);
    } else if (option == "--genes") {
      geneSizes = parseList(argv[i + 1]);
    } else {
      std::fprintf(stderr, "unknown option %s\n", option.c_str());
      return 1;
    }
  }

  std::vector<Row> grid;
  for (int s : speciesSizes) {
    for (int g : geneSizes)
      grid.push_back({"grid S=" + std::to_string(s) + " G=" + std::to_string(g), s, g, {}, {}});
  }
  // Smallest work first, so that the reference's time per unit of work is known before a big run.
  std::sort(grid.begin(), grid.end(), [](const Row& x, const Row& y) {
    return double(x.geneLeaves) * x.speciesLeaves * x.speciesLeaves <
           double(y.geneLeaves) * y.speciesLeaves * y.speciesLeaves;
  });
  std::vector<std::pair<std::string, std::string>> data;  // label, path
  if (!dataDir.empty()) {
    for (const auto& entry : std::filesystem::directory_iterator(dataDir)) {
      const auto path = entry.path() / "input.nwk";
      if (std::filesystem::exists(path))
        data.push_back({entry.path().filename().string(), path.string()});
    }
    std::sort(data.begin(), data.end());
  }

  std::printf("%-28s %12s  %-10s %11s %13s\n", "input", "cells", "engine", "time", "peak");
  double secondsPerWork = 0;  // the reference's slowest rate seen so far
  auto runRow = [&](Row& row, const std::string& text) {
    row.fast = measure(text, Kind::Fast);
    const ChildReport& f = row.fast.report;
    const double predicted = secondsPerWork * static_cast<double>(f.work);
    if (secondsPerWork == 0 || predicted <= limit) {
      row.reference = measure(text, Kind::Reference);
      if (row.reference.ran && f.work > 0) {
        secondsPerWork = std::max(secondsPerWork, row.reference.report.seconds / f.work);
      }
    }
    printRow(row);
  };
  for (Row& row : grid) runRow(row, gridInput(row.speciesLeaves, row.geneLeaves));
  printExponents(grid, true);
  printExponents(grid, false);
  for (const auto& [label, path] : data) {
    Row row{label, 0, 0, {}, {}};
    runRow(row, readFile(path));
  }
  return 0;
}
