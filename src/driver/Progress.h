#pragma once

#include <chrono>
#include <cstddef>
#include <string>

/// One self-updating line on standard error while the gene trees are reconciled: trees done of
/// the total, time elapsed and an estimate of the time left. Used only where standard error is a
/// terminal, so no file or pipe ever holds it.
class TreeProgress {
 public:
  explicit TreeProgress(std::size_t total);
  /// Redraws the line, at most a few times per second.
  void treesDone(std::size_t done);
  /// Erases the line.
  void finish();

  /// The text of the line (without the carriage return and the erase), for the tests.
  static std::string line(std::size_t done, std::size_t total, double elapsedSeconds);

 private:
  using Clock = std::chrono::steady_clock;
  std::size_t total;
  Clock::time_point start;
  Clock::time_point lastDrawn;
  bool drawn = false;
};

/// Whether the progress line fits this run: standard error is a terminal, the process output is
/// not silenced, and the reconciliation output does not go to that same terminal line by line.
bool wantProgress(bool quietRun, bool reportOnStandardOutput);
