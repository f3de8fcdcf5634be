#!/bin/bash
# Configures and builds into the given directory (default build/); extra arguments go to cmake.
# KQ57_BUILD_JOBS: parallel jobs (default: one per processor).
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${1:-build}
shift || true
cmake -S . -B "$dir" "$@" >/dev/null
cmake --build "$dir" -j"${KQ57_BUILD_JOBS:-$(nproc)}"
