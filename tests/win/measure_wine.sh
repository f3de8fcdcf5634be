#!/bin/bash
# Measures kq57.exe under Wine as bench/kq57-bench measures the Linux kq57 (not a test: it
# prints figures and judges none): F3 over a pseudo-terminal (kq57-sim, line model wire) from
# the key to the blank status line after " Write Pager OK ! ", against the protocol minimum
# that kq57-bench computes from the simulator's trace; and the processor use of the idle form,
# of kq57.exe itself and of Wine's console and server beside it.
#   tests/win/measure_wine.sh WIN_BUILD LINUX_BUILD [RUNS] [IDLE_SECONDS]
set -u
here=$(cd "$(dirname "$0")" && pwd)
win_build=$1
linux_build=$2
runs=${3:-3}
idle=${4:-20}
root=$(mktemp -d /tmp/kq57-measure-wine-XXXXXX)
source "$here/e2e/lib_win.sh"
win_setup "$win_build" "$linux_build" "$root"
e2e_state_init
cd "$E2E_WORK" || exit 1
win_sim_start --trace trace.txt
win_start kq57
e2e_wait_form

micros() { echo $((${EPOCHREALTIME/./})); }
for ((run = 1; run <= runs; run++)); do
    sleep 0.3 # the idle screen settles, as kq57-bench lets it
    offset=$(stat -c %s trace.txt)
    key=$(micros)
    e2e_send F3
    e2e_wait_status "  Write Pager OK !  "
    e2e_wait_until "the status line to clear" e2e_status_blank
    end=$(micros)
    sleep 0.1 # the trace has the last bytes by now
    python3 - "$here/../../bench/kq57_bench.py" trace.txt "$offset" "$key" "$end" "$run" <<'EOF'
import importlib.util, sys
spec = importlib.util.spec_from_file_location("bench", sys.argv[1])
bench = importlib.util.module_from_spec(spec)
spec.loader.exec_module(bench)
trace, offset, key, end, run = sys.argv[2], int(sys.argv[3]), int(sys.argv[4]), int(sys.argv[5]), sys.argv[6]
events, _ = bench.read_trace(trace, offset)
T, T0 = bench.byte_micros(1200), bench.byte_micros(110)
key_tod = key % (86400 * 1000000)
minimum, counts = bench.Minimum(T, T0).walk(key_tod, events)
wall = (end - key) / 1e6
print(f"F3 run {run}: {wall:.3f} s, minimum {minimum:.3f} s, ratio {wall / minimum:.4f}, "
      f"{counts['sent']} bytes sent, {counts['received']} received")
EOF
done

# Idle: processor time of kq57.exe (all its threads), Wine's console (conhost) and the
# prefix's server over IDLE seconds without keys.
cpu_ns() {
    local pid total=0 task
    for pid in "$@"; do
        for task in /proc/"$pid"/task/*/schedstat; do
            [ -r "$task" ] && total=$((total + $(cut -d' ' -f1 "$task")))
        done
    done
    echo "$total"
}
conhost=$(pgrep -f "conhost.exe" -s "$(ps -o sid= -p "$E2E_PID" | tr -d ' ')" | head -n 1)
server=$(pgrep wineserver | while read -r p; do
    tr '\0' '\n' 2>/dev/null <"/proc/$p/environ" | grep -qx "WINEPREFIX=$WIN_PREFIX" && echo "$p"
done | head -n 1)
sleep 1
a=$(cpu_ns "$E2E_PID")
b=$(cpu_ns "$conhost")
c=$(cpu_ns "$server")
start=$(micros)
sleep "$idle"
wall=$(($(micros) - start))
python3 - "$wall" "$a" "$(cpu_ns "$E2E_PID")" "$b" "$(cpu_ns "$conhost")" "$c" "$(cpu_ns "$server")" <<'EOF'
import sys
wall = int(sys.argv[1]) * 1000
for name, a, b in (("kq57.exe", 2, 3), ("conhost", 4, 5), ("wineserver", 6, 7)):
    print(f"idle {name}: {100 * (int(sys.argv[b]) - int(sys.argv[a])) / wall:.3f} % of a core")
EOF
e2e_send Escape
e2e_wait_exit
rm -rf "$root"
