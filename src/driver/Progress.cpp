/*
 * Keeps one status line on the terminal and redraws it in place. treesDone limits the rate and
 * measures the time, line builds the text, and writeAll sends it behind the erase sequence. finish
 * wipes the line, and wantProgress decides whether to draw at all.
 */
#include "driver/Progress.h"

#include <unistd.h>

#include <cstdio>
#include <string>

namespace {

std::string clockText(double seconds) {
  // Rounds to the nearest second before splitting, so 59.6 gives 1:00 and not 0:60.
  long s = static_cast<long>(seconds + 0.5);
  char text[32];
  if (s >= 3600) {
    std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", s / 3600, s / 60 % 60, s % 60);
  } else {
    std::snprintf(text, sizeof text, "%ld:%02ld", s / 60, s % 60);
  }
  return text;
}

// The line goes straight to the descriptor: it must not wait in a stream buffer, and it never
// mixes with the error lines, which are written only after it is erased.
void writeAll(const std::string& text) {
  std::size_t at = 0;
  while (at < text.size()) {
    ssize_t n = write(STDERR_FILENO, text.data() + at, text.size() - at);
    // A failed write drops the rest of the line and the run goes on.
    if (n <= 0) return;
    at += static_cast<std::size_t>(n);
  }
}

constexpr char ERASE[] = "\r\033[K";

}  // namespace

TreeProgress::TreeProgress(std::size_t totalTrees)
    : total(totalTrees), start(Clock::now()), lastDrawn(start) {}

std::string TreeProgress::line(std::size_t done, std::size_t totalTrees, double elapsed) {
  std::string text = "Reconciled " + std::to_string(done) + " of " + std::to_string(totalTrees) +
                     " gene trees, " + clockText(elapsed) + " elapsed";
  if (done > 0 && done < totalTrees) {
    // Assumes the average pace so far: 10 of 40 trees in 30 s leave 30 * 30 / 10 = 90 s, shown as
    // 1:30.
    const double left =
        elapsed * static_cast<double>(totalTrees - done) / static_cast<double>(done);
    text += ", about " + clockText(left) + " left";
  }
  return text;
}

void TreeProgress::treesDone(std::size_t done) {
  const Clock::time_point now = Clock::now();
  // The first call and the one reaching the total skip the 200 ms limit.
  if (drawn && now - lastDrawn < std::chrono::milliseconds(200) && done < total) return;
  lastDrawn = now;
  drawn = true;
  const double elapsed = std::chrono::duration<double>(now - start).count();
  writeAll(ERASE + line(done, total, elapsed));
}

void TreeProgress::finish() {
  if (drawn) writeAll(ERASE);
  drawn = false;
}

bool wantProgress(bool quietRun, bool reportOnStandardOutput) {
  if (quietRun || !isatty(STDERR_FILENO)) return false;
  return !(reportOnStandardOutput && isatty(STDOUT_FILENO));
}
