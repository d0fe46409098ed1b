#pragma once

#include "engine/DTLreconciliation.h"
#include "report/ReconciliationWriter.h"

/// Follows the recorded choices from g placed on s down the gene tree and hands what it meets to
/// the writer. fromParent is 1 when g was sent to s by its parent's event (or a TL/TX chain), so
/// that g may pass s through a TL/TX event; 0 when g is placed on s itself.
void walkReconciliation(const DTLreconciliation& engine, ReconciliationWriter& writer,
                        SpeciesNode* s, GeneNodeRooted* g, int fromParent);
