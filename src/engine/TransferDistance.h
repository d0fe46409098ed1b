#pragma once

#include <optional>

class SpeciesNode;

/// The distance in depth levels between s and an unrelated node y, through their lowest common
/// ancestor.
int transferDistance(SpeciesNode* s, const SpeciesNode* y);

/// The extra cost of a transfer across d depth levels under the transfer cost type; empty for an
/// unknown type.
std::optional<int> extraAtDistance(int d);

/// The extra cost of a transfer (or TL/TX event) from s to the unrelated node y under the transfer
/// cost type; empty for an unknown type, whose recipients are never offered.
std::optional<int> transferExtra(SpeciesNode* s, const SpeciesNode* y);
