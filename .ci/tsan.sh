#!/usr/bin/env bash
# ThreadSanitizer build: the tests that run gene trees on several threads (in process and through
# the real program) must pass and the sanitizer must report nothing. Run from anywhere; the build
# goes to build-tsan below the repository. Called by .ci/run.
set -euo pipefail

cd "$(dirname "$0")/.."

# Any report ends the process with status 66, which no test takes for success; second_deadlock_stack
# makes a lock-order report readable.
export TSAN_OPTIONS="halt_on_error=1:exitcode=66:second_deadlock_stack=1"

dir=build-tsan
echo "=== $dir"
# Only what the threaded tests run is built.
cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSYLVEX_TSAN=ON -DSYLVEX_WERROR=ON \
  -DSYLVEX_FUZZ_REPLAY=OFF
cmake --build "$dir" -j "$(nproc)" --target Sylvex_DTL unit_tests
# The threaded tests, plus the interrupt script (an interrupt reaching a threaded run).
ctest --test-dir "$dir" --output-on-failure -j "$(nproc)" \
  -R 'ParallelRun|DrawPlan|PlannedTree|GeneratorState|LargeStack|threads_|robust_interrupt'
