#!/bin/bash
# Installs what the tests need, builds, and runs every test: the normal build, the same suite
# under AddressSanitizer and UndefinedBehaviorSanitizer, and the fuzz targets for a bounded time.
set -euo pipefail
root=$(cd "$(dirname "$0")" && pwd)
cd "$root"
scripts/deps.sh
jobs=$(nproc)

echo "== build and test"
scripts/build.sh build -DKQ57_VM_TESTS=ON
(cd build && ctest --output-on-failure -j"$jobs" -LE 'e2e|vm')
(cd build && ctest --output-on-failure -j"$jobs" -L e2e)
echo "== kq57 on the kernel's serial drivers in a virtual machine"
(cd build && ctest --output-on-failure -j2 -L vm) # one emulated processor each

echo "== build and test with AddressSanitizer + UndefinedBehaviorSanitizer"
scripts/build.sh build-asan -DKQ57_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug
(cd build-asan && ASAN_OPTIONS=detect_leaks=1 ctest --output-on-failure -j"$jobs" -LE e2e)
# The instrumented binaries are several times slower: one terminal test at a time.
(cd build-asan && ASAN_OPTIONS=detect_leaks=1 ctest --output-on-failure -j1 -L e2e)

if [ -d fuzz ] && [ -f fuzz/CMakeLists.txt ]; then
    echo "== fuzz targets"
    CXX=clang++ scripts/build.sh build-fuzz -DKQ57_FUZZ=ON -DKQ57_TESTS=OFF -DCMAKE_BUILD_TYPE=Debug
    fuzz/run.sh build-fuzz "${KQ57_FUZZ_SECONDS:-30}"
fi
echo "== all tests passed"
