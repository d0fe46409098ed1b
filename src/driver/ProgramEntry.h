#pragma once

/// Everything the program does after the interrupt handler is installed: reads the options,
/// prints the settings, answers -v and -h, and otherwise runs the job sequence. Returns the exit
/// status; errors end the process with status 1.
int programEntry(int argc, char** argv);
