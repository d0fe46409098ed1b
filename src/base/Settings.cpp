#include "base/Settings.h"

int DCOST = 2;
int TCOST = 3;
int LCOST = 1;
int TLCOST = 4;
int TXCOST = 4;
int TYPE = 0;
int THRESHOLD = 0;
int ADD = 0;
// True until the options are read, so an early interrupt ends the process silently.
bool quiet = true;
std::string version = "X";

void resetSettings() {
  DCOST = 2;
  TCOST = 3;
  LCOST = 1;
  TLCOST = 4;
  TXCOST = 4;
  TYPE = 0;
  THRESHOLD = 10;
  ADD = TCOST / 2;
  quiet = true;
}
