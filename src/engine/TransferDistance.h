#pragma once

#include <optional>

#include "base/Settings.h"

class SpeciesNode;

/// The distance in depth levels between s and an unrelated node y, through their lowest common
/// ancestor.
int transferDistance(SpeciesNode* s, const SpeciesNode* y);

/// The extra cost of a transfer across d depth levels under the transfer cost type; empty for an
/// unknown type. Inline: the cheap bands ask it for every member they try.
inline std::optional<int> extraAtDistance(int d) {
  switch (TYPE) {
    case 0:
      return 0;
    case 1:
      return d >= THRESHOLD ? ADD : 0;
    case 2:
      // The run rejects a threshold of 0 for this type before anything is computed.
      return d >= THRESHOLD ? (d / THRESHOLD) * ADD : 0;
    default:
      return std::nullopt;
  }
}

/// The extra cost of a transfer (or TL/TX event) from s to the unrelated node y under the transfer
/// cost type; empty for an unknown type, whose recipients are never offered.
std::optional<int> transferExtra(SpeciesNode* s, const SpeciesNode* y);
