/*
 * Defines the engine's destructor and the fatal message that numbers gene trees from 1.
 */
#include "engine/DTLreconciliation.h"

#include <string>

#include "base/Fatal.h"

DTLreconciliation::~DTLreconciliation() = default;

void failNoReconciliation(int treeNumber) {
  fail("no optimal reconciliation for gene tree " + std::to_string(treeNumber + 1));
}
