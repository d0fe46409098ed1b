#pragma once

/// The SIGINT handler: unless quiet, prints the interrupt line on standard output; exits with 1.
void interruptFunction(int signal);

/// Installs interruptFunction for SIGINT.
void installInterruptHandler();

/// Tells the handler whether to stay silent; the program entry calls it whenever `quiet` changes.
void setInterruptQuiet(bool silent);
