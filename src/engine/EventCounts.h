#pragma once

/// The events of one sampled reconciliation. Losses are not counted but derived from the cost, of
/// which the distance-dependent extras of transfers and TL/TX events are a part.
struct EventCounts {
  int duplications = 0;
  int transfers = 0;
  int tl = 0;
  int tx = 0;
  int transferExtraCost = 0;
};
