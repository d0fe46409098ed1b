#pragma once

#include <cstdint>

#include "engine/GeneRows.h"
#include "tree/GeneNode.h"
#include "tree/SpeciesNode.h"

/// The record of g placed on s by the optimal alternative (event, variant). in(x, z) and out(x, z)
/// give the index of the species node their track pick draws for x, and are called in the order
/// the draws are made: in-tracks first, child 0's before child 1's, then the out-track.
template <class In, class Out>
PlacementChoice placementOf(GeneNodeRooted* g, SpeciesNode* s, int8_t event, int variant, In in,
                            Out out) {
  GeneNodeRooted* a = g->child(0);
  GeneNodeRooted* b = g->child(1);
  SpeciesNode* L = s->child(0);
  SpeciesNode* R = s->child(1);
  PlacementChoice c;
  switch (event) {
    case EVENT_SPECIATION:
      c.event = EVENT_SPECIATION;
      if (variant == 1) {
        c.leftSpecies = in(a, L);
        c.rightSpecies = in(b, R);
      } else {
        c.leftSpecies = in(a, R);
        c.rightSpecies = in(b, L);
      }
      break;
    case EVENT_DUPLICATION:
      c.event = EVENT_DUPLICATION;
      c.leftSpecies = s->index;
      c.rightSpecies = s->index;
      switch (variant) {
        case 1:
          c.rightSpecies = in(b, R);
          break;
        case 2:
          c.rightSpecies = in(b, L);
          break;
        case 3:
          c.leftSpecies = in(a, R);
          break;
        case 4:
          c.leftSpecies = in(a, L);
          break;
        case 6:
          c.leftSpecies = in(a, L);
          c.rightSpecies = in(b, R);
          break;
        case 7:
          c.leftSpecies = in(a, R);
          c.rightSpecies = in(b, L);
          break;
        case 8:
          c.leftSpecies = in(a, L);
          c.rightSpecies = in(b, L);
          break;
        case 9:
          c.leftSpecies = in(a, R);
          c.rightSpecies = in(b, R);
          break;
        default:  // variants 0 and 5 keep both copies on s
          break;
      }
      break;
    case EVENT_TRANSFER:
      c.event = EVENT_TRANSFER;
      if (variant == 1) {
        c.leftSpecies = in(a, s);
        c.rightSpecies = out(b, s);
        c.sentChild = 1;
      } else {
        c.rightSpecies = in(b, s);
        c.leftSpecies = out(a, s);
        c.sentChild = 0;
      }
      break;
    default:  // no other event is offered by the cost pass
      break;
  }
  return c;
}
