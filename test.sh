#!/bin/bash
# Installs what the tests need, builds, and runs every test: the normal build, the Windows
# build under Wine, the same suite under AddressSanitizer and UndefinedBehaviorSanitizer, and
# the fuzz targets for a bounded time.
set -euo pipefail
root=$(cd "$(dirname "$0")" && pwd)
cd "$root"
scripts/deps.sh
jobs=$(nproc)

echo "== build and test"
scripts/build.sh build -DKQ57_VM_TESTS=ON
(cd build && ctest --output-on-failure -j"$jobs" -LE 'e2e|vm')
(cd build && ctest --output-on-failure -j"$jobs" -L e2e)

# The Windows programs, cross-built, under Wine: the unit tests, the backend's own tests, the
# zip, and end to end in tmux against kq57-sim of the build above. Each run starts with a new
# Wine prefix (wineboot once, by the first test that needs it).
echo "== Windows build and tests under Wine"
rm -rf build-win/wine
scripts/build.sh build-win --toolchain cmake/mingw-w64.cmake -DKQ57_LINUX_BUILD_DIR="$root/build"
(cd build-win && ctest --output-on-failure -j"$jobs" -L win)

# The two virtual machines keep about one and a half processors busy for minutes, and the
# adapter's wake-up is checked to a few milliseconds of the emulated guest's timing: a starved
# guest ends a break late. With eight or more processors they run beside the sanitizer build
# and its tests, which then leave them two; with fewer they run on their own first, and on a
# machine of under four, one at a time (two guests on two processors stretched a low by 5 ms).
vm_jobs=2
[ "$jobs" -ge 4 ] || vm_jobs=1
vm_tests() { (cd build && ctest --output-on-failure -j"$vm_jobs" -L vm); } # one emulated processor each
vm_log=$root/build/vm-tests.log
vm_pid=
asan_jobs=$jobs
if [ "$jobs" -ge 8 ]; then
    echo "== kq57 on the kernel's serial drivers in a virtual machine (beside the next step)"
    vm_tests >"$vm_log" 2>&1 &
    vm_pid=$!
    asan_jobs=$((jobs - 2))
else
    echo "== kq57 on the kernel's serial drivers in a virtual machine"
    vm_tests
fi

echo "== build and test with AddressSanitizer + UndefinedBehaviorSanitizer"
asan_status=0
# One chain: under "||" a failing command would not end the list by itself.
(
    export ASAN_OPTIONS=detect_leaks=1 KQ57_BUILD_JOBS=$asan_jobs
    scripts/build.sh build-asan -DKQ57_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug &&
        cd build-asan &&
        ctest --output-on-failure -j"$asan_jobs" -LE e2e &&
        ctest --output-on-failure -j"$asan_jobs" -L e2e
) || asan_status=$?

if [ -n "$vm_pid" ]; then
    vm_status=0
    wait "$vm_pid" || vm_status=$?
    echo "== kq57 on the kernel's serial drivers in a virtual machine: its output"
    cat "$vm_log"
    [ "$vm_status" -eq 0 ] || exit "$vm_status"
fi
[ "$asan_status" -eq 0 ] || exit "$asan_status"

if [ -d fuzz ] && [ -f fuzz/CMakeLists.txt ]; then
    echo "== fuzz targets"
    CXX=clang++ scripts/build.sh build-fuzz -DKQ57_FUZZ=ON -DKQ57_TESTS=OFF -DCMAKE_BUILD_TYPE=Debug
    fuzz/run.sh build-fuzz "${KQ57_FUZZ_SECONDS:-30}"
fi
echo "== all tests passed"
