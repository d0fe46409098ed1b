#include <boost/random/uniform_int_distribution.hpp>

#include "engine/DTLreconciliation.h"

Count DTLreconciliation::getRandom(Count n) {
  // A fresh distribution per draw: the draws depend only on the generator's state.
  boost::random::uniform_int_distribution<Count> dist(1, n);
  return dist(generator);
}
