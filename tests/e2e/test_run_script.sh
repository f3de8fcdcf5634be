#!/bin/bash
# ./run.sh as a user meets it, in a copy of the checkout: on a machine where the test
# framework cannot be found it still builds and starts the demo, without building any test;
# a second ./run.sh in the same checkout refuses with a message and leaves the first one's
# COM1 link and simulator alone; Esc ends the demo and takes its link away.
# Argument: the build directory (unused: the copy builds its own).
source "$(dirname "$0")/lib.sh"
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
e2e_setup "$1"
copy=$E2E_ROOT/checkout
mkdir -p "$copy"
tar -C "$source_dir" --exclude='./build*' --exclude=./demo --exclude=./pager --exclude=./.git \
    -cf - . | tar -C "$copy" -xf - || e2e_fail "cannot copy the checkout"

# cmake as on a machine without the test framework; few jobs, the machine is shared.
real_cmake=$(command -v cmake)
mkdir -p "$E2E_ROOT/bin"
cat >"$E2E_ROOT/bin/cmake" <<EOF
#!/bin/bash
args=()
for a in "\$@"; do
    case \$a in -j*) a=-j4 ;; esac
    args+=("\$a")
done
case " \$* " in *" -S "*) args+=(-DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON) ;; esac
exec "$real_cmake" "\${args[@]}"
EOF
chmod +x "$E2E_ROOT/bin/cmake"
path=$E2E_ROOT/bin:$PATH

demo_up_or_over() { e2e_screen_has "Esc: quit" || [ -s "$E2E_RUN/status" ]; }
E2E_TIMEOUT=600 # the first start builds everything
e2e_start PATH="$path" "$copy/run.sh"
e2e_wait_until "the demo to start" demo_up_or_over
E2E_TIMEOUT=15
e2e_screen_has "Esc: quit" || e2e_fail "run.sh ended with status $(cat "$E2E_RUN/status") before the demo started"
e2e_check "no test was built: $(ls "$copy/build-run/tests" 2>/dev/null)" \
    [ ! -e "$copy/build-run/tests/kq57_unit_tests" ]
link=$(readlink "$copy/demo/COM1")
e2e_check "the demo's COM1 -> '$link' is a terminal" [ -c "$link" ]

# The second one, in the same checkout.
out=$(PATH=$path "$copy/run.sh" 2>&1 </dev/null)
status=$?
e2e_check "second run.sh: exit status $status" [ "$status" -eq 1 ]
e2e_check "second run.sh: says why: $out" grep -qF "kq57 already runs in $copy/demo" <<<"$out"
e2e_check "the first demo's link kept" [ "$(readlink "$copy/demo/COM1")" = "$link" ]
e2e_send F2
e2e_wait_status "  Read Pager OK !  "

e2e_send Escape
e2e_wait_exit
e2e_check "run.sh: exit status $E2E_STATUS" [ "$E2E_STATUS" -eq 0 ]
e2e_wait_until "the simulator to end and take its link" test ! -L "$copy/demo/COM1"
e2e_check "the simulator ended" e2e_not pgrep -f "$copy/build-run/kq57-sim"
# The line trace and the pager's saved memory hold the passwords.
for f in line-trace.txt pager-memory.txt; do
    e2e_check "the demo's $f: mode $(stat -c %a "$copy/demo/$f")" [ "$(stat -c %a "$copy/demo/$f")" = 600 ]
done
e2e_finish
