#pragma once

/// Runs entry(argc, argv) on a thread with a very large stack (reserved, committed only as used)
/// and returns its result, so that the recursive reader and engine can follow very deep trees.
/// Falls back to smaller stacks, and finally to the calling thread, when the system refuses.
int runWithLargeStack(int (*entry)(int, char**), int argc, char** argv);
