#include "driver/Interrupt.h"
#include "driver/LargeStack.h"
#include "driver/ProgramEntry.h"

int main(int argc, char** argv) {
  // The handler comes first, so that an interrupt at any later point is answered.
  installInterruptHandler();
  return runWithLargeStack(programEntry, argc, argv);
}
