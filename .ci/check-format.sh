#!/usr/bin/env bash
# Fails when a tracked C++ file under src/, tests/, bench/ or fuzz/ differs from what .clang-format
# asks for. The version is pinned: another clang-format release formats some constructs
# differently, and the check must give the same answer on every machine.
#
# Usage: check-format.sh          report the files that differ (exit status 1 if any)
#        check-format.sh --fix    rewrite them in place
set -euo pipefail

cd "$(dirname "$0")/.."

CLANG_FORMAT=clang-format-14
if ! command -v "$CLANG_FORMAT" >/dev/null; then
  echo "$CLANG_FORMAT not found (Debian package clang-format-14)" >&2
  exit 2
fi

mapfile -t files < <(git ls-files -- 'src/*.cpp' 'src/*.h' 'tests/*.cpp' 'tests/*.h' \
  'bench/*.cpp' 'bench/*.h' 'fuzz/*.cpp' 'fuzz/*.h')
if [[ ${#files[@]} -eq 0 ]]; then
  echo "no C++ files found (is this a git checkout?)" >&2
  exit 2
fi

if [[ ${1:-} == --fix ]]; then
  "$CLANG_FORMAT" -i "${files[@]}"
  exit 0
fi

if ! "$CLANG_FORMAT" --dry-run --Werror "${files[@]}"; then
  echo "formatting differs from .clang-format; run .ci/check-format.sh --fix" >&2
  exit 1
fi
echo "format: ${#files[@]} files match .clang-format"
