/*
 * Records the draws of a gene tree as a flat stream of words and replays them on a Mersenne
 * Twister. A draw from a range above 1 adds one entry, and so does a cell built by beginCell(),
 * option() and endCell(). Replay moves one cursor through the same stream, so it must consume
 * exactly the words that recording wrote, in the same order. Counts too wide for 64-bit draws sit
 * in a second list, and their words hold indices into it.
 */
#include "engine/DrawPlan.h"

#include <sstream>

#include "base/Fatal.h"

std::string saveGenerator(const boost::random::mt19937& generator) {
  std::ostringstream text;
  text << generator;
  return text.str();
}

void loadGenerator(boost::random::mt19937& generator, const std::string& state) {
  std::istringstream text(state);
  text >> generator;
  // Boost's reader ends in a failed state even after a whole state, so the check is a round trip.
  if (text.bad() || saveGenerator(generator) != state) {
    fail("internal error: a generator state could not be read");
  }
}

void DrawPlan::value(const Count& v) {
  // The width is chosen once per entry, from its range or total, so a single header bit tells
  // replay how to read all its values.
  if (cellBig) {
    words.push_back(big.size());
    big.push_back(v);
  } else {
    words.push_back(v.convert_to<uint64_t>());
  }
}

void DrawPlan::addEntry(uint64_t header, int64_t tag) {
  words.push_back(header);
  // There is one tag per entry, not per word, which is why replay counts entries apart from its
  // word cursor.
  if (withTags) tags.push_back(tag);
}

void DrawPlan::draw(const Count& range, int64_t tag) {
  if (range <= 1) return;
  cellBig = range > DRAW_LIMIT_64;
  addEntry(cellBig ? 1 : 0, tag);
  value(range);
}

void DrawPlan::beginCell(const Count& total, int64_t tag) {
  cellBig = total > DRAW_LIMIT_64;
  // Kept as an index because the vector may move while the cell's values are appended.
  cellHeader = words.size();
  addEntry(cellBig ? 1 : 0, tag);
  value(total);
}

void DrawPlan::option(const Count& count, const Count* tracks, int trackCount) {
  uint64_t& header = words[cellHeader];
  const int k = static_cast<int>((header >> 1) & 0x7f);
  // The last alternative, k = 27, has its two bits at 62 and 63, so the header word is then full.
  if (k >= MAX_OPTIONS) fail("internal error: a cell offers too many alternatives");
  int kept = 0;
  for (int i = 0; i < trackCount; ++i) kept += tracks[i] > 1 ? 1 : 0;
  header += uint64_t{1} << 1;
  // For the third alternative (k = 2) with two tracks above 1, this puts 2 at bit 12. Tracks of
  // range 1 are not counted, as they draw nothing.
  header |= static_cast<uint64_t>(kept) << (OPTION_BITS + 2 * k);
  value(count);
  // The reference may have moved: value() may grow the vector.
  for (int i = 0; i < trackCount; ++i) {
    if (tracks[i] > 1) value(tracks[i]);
  }
}

void DrawPlan::endCell() { cellBig = false; }

void DrawPlan::replay(boost::random::mt19937& generator) const {
  replayEntries(generator, nullptr, nullptr);
}

void DrawPlan::replayUntil(boost::random::mt19937& generator, int64_t stop,
                           std::vector<Outcome>& outcomes) const {
  if (!withTags) fail("internal error: an untagged plan has no outcomes");
  replayEntries(generator, &stop, &outcomes);
}

void DrawPlan::replayEntries(boost::random::mt19937& generator, const int64_t* stop,
                             std::vector<Outcome>* outcomes) const {
  std::size_t at = 0;
  for (std::size_t entry = 0; at < words.size(); ++entry) {
    // Tested before the entry is read, so the stop entry takes no word from the generator.
    if (stop && tags[entry] == *stop) return;
    Outcome* outcome = nullptr;
    if (outcomes) {
      outcomes->emplace_back();
      outcome = &outcomes->back();
      outcome->tag = tags[entry];
    }
    const uint64_t header = words[at++];
    // A nonzero number of alternatives marks a cell; a plain draw has 0 there.
    if ((header >> 1) & 0x7f) {
      replayCell(generator, at, header, outcome);
    } else if (header & 1) {
      Count r = drawUniform(generator, big[words[at++]]);
      if (outcome) outcome->value[outcome->values++] = std::move(r);
    } else {
      const uint64_t r = drawUniform64(generator, words[at++]);
      if (outcome) outcome->value[outcome->values++] = r;
    }
  }
}

void DrawPlan::replayCell(boost::random::mt19937& generator, std::size_t& at, uint64_t header,
                          Outcome* outcome) const {
  const int options = static_cast<int>((header >> 1) & 0x7f);
  auto tracksOf = [&](int k) { return static_cast<int>((header >> (OPTION_BITS + 2 * k)) & 3); };
  // The cell's own draw picks the alternative whose range S + 1 .. S + count holds it; only the
  // picked alternative makes its track draws.
  if (header & 1) {
    const Count r = drawUniform(generator, big[words[at++]]);
    Count sum = 0;
    bool picked = false;
    for (int k = 0; k < options; ++k) {
      const Count& count = big[words[at++]];
      // With counts 3, 2 and 5 and r = 4, the first alternative covers 1..3 and the second 4..5,
      // so option 1 is picked.
      const bool here = !picked && sum < r && r <= sum + count;
      sum += count;
      if (here && outcome) outcome->option = k;
      for (int t = 0; t < tracksOf(k); ++t) {
        const std::size_t index = words[at++];
        // The words of alternatives not picked are still stepped over, so that the cursor ends at
        // the next entry, but they draw nothing.
        if (!here) continue;
        Count drawn = drawUniform(generator, big[index]);
        if (outcome) outcome->value[outcome->values++] = std::move(drawn);
      }
      picked = picked || here;
    }
    return;
  }
  const uint64_t r = drawUniform64(generator, words[at++]);
  // The counts add up to the total, at most DRAW_LIMIT_64 on this path, so the sum cannot wrap.
  uint64_t sum = 0;
  bool picked = false;
  for (int k = 0; k < options; ++k) {
    const uint64_t count = words[at++];
    const bool here = !picked && sum < r && r <= sum + count;
    sum += count;
    if (here && outcome) outcome->option = k;
    for (int t = 0; t < tracksOf(k); ++t) {
      const uint64_t range = words[at++];
      if (!here) continue;
      const uint64_t drawn = drawUniform64(generator, range);
      if (outcome) outcome->value[outcome->values++] = drawn;
    }
    picked = picked || here;
  }
}
