#pragma once

#include <cstddef>
#include <ostream>

class DTLreconciliation;

/// Reconciles the engine's gene trees on engine.threads worker threads and writes exactly what
/// reconcileSequentially writes, in input order as the trees finish.
///
/// The trees are independent except for the one generator, whose draws run through all of them in
/// input order. So each tree goes through three steps: a worker plans it (its passes without any
/// draw, recording what every draw will be asked, and keeping the tables its draws read); the
/// calling thread replays the plans in input order on the generator, which gives every tree the
/// generator state it starts from; a worker then makes the tree's draws from that state over the
/// kept tables, walks and reports it, into buffers the calling thread writes in order. Trees whose
/// tables would go beyond a bound on those held at once are planned without them and reconciled
/// again in full from their start; a tree whose start is known when it is taken is reconciled at
/// once. A tree that fails on a worker is reconciled again, in order, on the calling thread after
/// the workers have stopped, so an error shows exactly as without threads.
void reconcileInParallel(DTLreconciliation& engine, std::ostream& out, bool summary, bool noTL);

/// The cells (gene nodes times species nodes) of the planned trees' kept tables held at once;
/// tests lower it to take the other way.
extern std::size_t keptCellsBound;

/// The processors this process may run on (its CPU affinity mask), at least 1.
unsigned availableProcessors();
