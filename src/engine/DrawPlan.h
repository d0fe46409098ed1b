#pragma once

#include <boost/random/mersenne_twister.hpp>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/Cost.h"

/// One uniform draw from 1..n (n >= 1), exactly as every draw of the run is made: the same
/// arithmetic and the same generator words whichever path computes it.
Count drawUniform(boost::random::mt19937& generator, const Count& n);
/// The same draw for n <= DRAW_LIMIT_64, in 64 bits.
uint64_t drawUniform64(boost::random::mt19937& generator, uint64_t n);
/// Below this bound the 64-bit draw is the cpp_int draw (a test compares the two).
constexpr uint64_t DRAW_LIMIT_64 = uint64_t{1} << 62;

/// The generator state as text (its words and position), and back: what one process hands to the
/// next when consecutive gene trees are reconciled apart.
std::string saveGenerator(const boost::random::mt19937& generator);
void loadGenerator(boost::random::mt19937& generator, const std::string& state);

/// What the draws of one gene tree will be asked, recorded by an engine run that draws nothing: the
/// range of every draw, and for a cell its alternatives (their counts, in list order) with the
/// ranges of the track draws each would make. Draws from a range of 1 take no word from the
/// generator and are left out. Replaying the plan advances a generator exactly as the gene tree's
/// own run would, at a small part of its cost.
class DrawPlan {
 public:
  /// A plan whose entries keep the tag they were recorded with, for replayUntil().
  static DrawPlan tagged() {
    DrawPlan plan;
    plan.withTags = true;
    return plan;
  }

  /// A draw from 1..range.
  void draw(const Count& range, int64_t tag = 0);
  /// Starts a cell whose alternatives add up to total (> 1); option() follows for each alternative
  /// of positive count, in list order, then endCell().
  void beginCell(const Count& total, int64_t tag = 0);
  /// An alternative of the current cell: its count and the ranges of the track draws it makes after
  /// the cell's own draw, in order.
  void option(const Count& count, const Count* tracks, int trackCount);
  void endCell();

  /// Makes the recorded draws, in order, from the generator.
  void replay(boost::random::mt19937& generator) const;

  /// What one entry of a tagged plan drew.
  struct Outcome {
    int64_t tag = 0;
    /// A cell's picked alternative, counting those of positive count in list order; -1 for a draw.
    int option = -1;
    /// A draw's value, or the track draws of the picked alternative, in order.
    int values = 0;
    Count value[2];
  };
  /// The same draws up to the first entry tagged stop (left undrawn), each entry's outcome
  /// appended to outcomes.
  void replayUntil(boost::random::mt19937& generator, int64_t stop,
                   std::vector<Outcome>& outcomes) const;

  bool empty() const { return words.empty(); }
  std::size_t bytes() const { return words.capacity() * sizeof(uint64_t); }

 private:
  /// Entry header: bit 0 marks values kept in `big` (their words hold indices), bits 1..7 the
  /// number of alternatives (0 for a plain draw), bits 8 + 2k.. the track count of alternative k.
  static constexpr int OPTION_BITS = 8;
  static constexpr int MAX_OPTIONS = 28;

  void value(const Count& v);
  void addEntry(uint64_t header, int64_t tag);
  /// Replays the entries up to the first tagged stop; with outcomes, records what each drew.
  void replayEntries(boost::random::mt19937& generator, const int64_t* stop,
                     std::vector<Outcome>* outcomes) const;
  void replayCell(boost::random::mt19937& generator, std::size_t& at, uint64_t header,
                  Outcome* outcome) const;

  std::vector<uint64_t> words;
  std::vector<Count> big;
  bool withTags = false;
  std::vector<int64_t> tags;  ///< per entry, in a tagged plan
  /// The cell being recorded: where its header is, and whether its values are kept in `big`.
  std::size_t cellHeader = 0;
  bool cellBig = false;
};
