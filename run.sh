#!/bin/bash
# Builds kq57 and runs it.
#   ./run.sh           against the pager simulator kq57-sim, in ./demo
#   ./run.sh DEVICE    against a real pager on DEVICE (for example /dev/ttyUSB0 or
#                      /dev/serial/by-id/usb-...), in ./pager
# The programs are built without the tests, in ./build-run, so that nothing beyond the
# packages deps.sh --runtime names is needed. One run at a time per directory: a second one
# would take over the first one's COM1 link.
set -euo pipefail
root=$(cd "$(dirname "$0")" && pwd)
"$root/scripts/deps.sh" --runtime
echo "Building kq57 in $root/build-run ..."
"$root/scripts/build.sh" build-run -DKQ57_TESTS=OFF >/dev/null
bin=$root/build-run

# hold_directory DIR: takes DIR's lock for the rest of this run (and of the simulator).
hold_directory() {
    mkdir -p "$1"
    exec 9>"$1/.run.lock"
    if ! flock -n 9; then
        echo "kq57 already runs in $1 (from another ./run.sh); end that one first." >&2
        exit 1
    fi
}

if [ $# -ge 1 ]; then
    device=$1
    hold_directory "$root/pager"
    cd "$root/pager"
    [ -e kq57.ovl ] || "$bin/kq57-state" init
    ln -sfn "$device" COM1
    if [ ! -r "$device" ] || [ ! -w "$device" ]; then
        echo "No access to $device: add yourself to its group (usually dialout):" >&2
        echo "  sudo usermod -aG dialout $USER   (then log in again)" >&2
        exit 1
    fi
    exec "$bin/kq57"
fi

hold_directory "$root/demo"
cd "$root/demo"
[ -e kq57.ovl ] || "$bin/kq57-state" init
memory=()
[ -f pager-memory.txt ] && memory=(--memory pager-memory.txt)
# The simulated pager's bytes come at the line's own pace, as over a real port.
"$bin/kq57-sim" --link COM1 --line wire "${memory[@]}" --save pager-memory.txt \
    --trace line-trace.txt \
    >sim.out 2>sim.err &
sim=$!
trap 'kill $sim 2>/dev/null; wait $sim 2>/dev/null || true' EXIT
for _ in $(seq 100); do [ -L COM1 ] && break; sleep 0.05; done
if [ ! -L COM1 ]; then
    echo "The simulator did not start:" >&2
    cat sim.err >&2
    exit 1
fi
"$bin/kq57"
