#pragma once

#include <ostream>

class DTLreconciliation;

/// Reconciles the engine's gene trees on engine.threads worker threads and writes exactly what
/// reconcileSequentially writes, in input order as the trees finish.
///
/// The trees are independent except for the one generator, whose draws run through all of them in
/// input order. So each tree goes through three steps: a worker plans it (its passes without any
/// draw, recording what every draw will be asked); the calling thread replays the plans in input
/// order on the generator, which gives every tree the generator state it starts from; a worker
/// then reconciles it for real from that state, into buffers the calling thread writes in order.
/// A tree that fails on a worker is reconciled again, in order, on the calling thread after the
/// workers have stopped, so an error shows exactly as without threads.
void reconcileInParallel(DTLreconciliation& engine, std::ostream& out, bool summary, bool noTL);

/// The processors this process may run on (its CPU affinity mask), at least 1.
unsigned availableProcessors();
