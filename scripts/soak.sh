#!/bin/bash
# Soak test, not part of CI: many F2 and F3 transfers through the real binaries (kq57 in its
# own tmux server against kq57-sim) over each line model, on the machine as it is and with
# every core kept busy. Prints "N passed, M failed" per line model, load and command.
#
#   scripts/soak.sh [--build DIR] [--count N] [--jobs J] [--lines "wire fifo ..."]
#                   [--load idle|busy|both] [--keep]
#
# --count    F2 and F3 transfers per line model and load (default 100 of each)
# --jobs     kq57/kq57-sim pairs running at the same time (default 20), each in its own
#            directory with its own tmux server; the transfers are shared out among them
# --lines    line models as kq57-sim's --line takes them; "MODEL+jMS" adds --jitter MS
#            (default: wire fifo usb:1 usb:16)
# --load     idle: the machine as it is; busy: one busy loop per core besides; both (default)
# --keep     keep the working directory (traces and screens of failed transfers)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build
count=100
jobs=20
lines="wire fifo usb:1 usb:16"
load=both
keep=0
while [ $# -gt 0 ]; do
    case $1 in
    --build) build=$(cd "$2" && pwd); shift 2 ;;
    --count) count=$2; shift 2 ;;
    --jobs) jobs=$2; shift 2 ;;
    --lines) lines=$2; shift 2 ;;
    --load) load=$2; shift 2 ;;
    --keep) keep=1; shift ;;
    -h | --help) sed -n '2,16p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "soak.sh: unknown option $1 (see --help)" >&2; exit 2 ;;
    esac
done
case $load in idle) loads=idle ;; busy) loads=busy ;; both) loads="idle busy" ;; *)
    echo "soak.sh: --load idle, busy or both" >&2; exit 2 ;;
esac
for program in kq57 kq57-sim kq57-state; do
    [ -x "$build/$program" ] || { echo "soak.sh: $build/$program missing; build first" >&2; exit 2; }
done
command -v tmux >/dev/null || { echo "soak.sh: tmux is not installed" >&2; exit 2; }
export LANG=C.UTF-8 LC_ALL=C.UTF-8 TZ=UTC

work=$(mktemp -d /tmp/kq57-soak-XXXXXX)
busy_pids=()
instance_pids=()
stop_busy() {
    local p
    for p in "${busy_pids[@]}"; do kill "$p" 2>/dev/null || true; done
    for p in "${busy_pids[@]}"; do wait "$p" 2>/dev/null || true; done
    busy_pids=()
}
cleanup() {
    local p
    for p in "${instance_pids[@]}"; do kill "$p" 2>/dev/null || true; done
    wait 2>/dev/null || true
    stop_busy
    [ "$keep" = 1 ] && echo "working directory kept: $work" || rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM
cat >"$work/tmux.conf" <<'EOF'
set -g status off
set -g default-size 80x25
set -g remain-on-exit on
set -g history-limit 0
set -g exit-empty off
EOF

# instance DIR SOCKET LINE F2S F3S: one kq57 against one simulator, F2 and F3 taking turns.
# Appends "F2 pass MS" or "F3 fail TEXT" lines to DIR/results.
instance() {
    local dir=$1 socket=$2 spec=$3 f2s=$4 f3s=$5
    local model=${spec%%+j*} sim_args=()
    sim_args=(--line "$model")
    [ "$model" != "$spec" ] && sim_args+=(--jitter "${spec#*+j}" --seed "$RANDOM")
    mkdir -p "$dir" && cd "$dir"
    "$build/kq57-state" init >/dev/null
    "$build/kq57-sim" --link COM1 --trace trace.txt "${sim_args[@]}" >sim.out 2>sim.err &
    local sim=$!
    local t
    for t in $(seq 200); do [ -L COM1 ] && break; sleep 0.05; done
    tmux() { command tmux -L "$socket" -f "$work/tmux.conf" "$@"; }
    env -i PATH="$PATH" HOME="$dir" LANG=C.UTF-8 LC_ALL=C.UTF-8 TZ=UTC TERM=tmux-256color \
        tmux -L "$socket" -f "$work/tmux.conf" new-session -d -x 80 -y 25 -c "$dir" "$build/kq57"
    status() { tmux capture-pane -p -t 0 2>/dev/null | sed -n 22p; }
    for t in $(seq 200); do tmux capture-pane -p -t 0 | grep -q "Esc: quit" && break; sleep 0.1; done
    local i command ok row start end
    for ((i = 0; i < f2s || i < f3s; i++)); do
        for command in F2 F3; do
            [ "$command" = F2 ] && [ "$i" -ge "$f2s" ] && continue
            [ "$command" = F3 ] && [ "$i" -ge "$f3s" ] && continue
            [ "$command" = F2 ] && ok="Read Pager OK" || ok="Write Pager OK"
            start=$(date +%s%N)
            tmux send-keys -t 0 "$command"
            row=
            # The messages stay for a second: a poll every 0.2 s sees them.
            for t in $(seq 1500); do
                row=$(status)
                case $row in *"$ok"* | *"Can not"* | *error* | *Unrecognized*) break ;; esac
                sleep 0.2
            done
            end=$(date +%s%N)
            if [[ $row == *"$ok"* ]]; then
                echo "$command pass $(((end - start) / 1000000))" >>results
            else
                echo "$command fail $(sed 's/^ *//; s/ *$//' <<<"${row:-no answer}")" >>results
                cp trace.txt "trace-fail-$command-$i.txt"
            fi
            for t in $(seq 100); do [ -z "$(status | tr -d ' ')" ] && break; sleep 0.1; done
        done
    done
    tmux send-keys -t 0 Escape
    sleep 0.3
    tmux kill-server 2>/dev/null || true
    kill "$sim" 2>/dev/null || true
    wait "$sim" 2>/dev/null || true
}

# share TOTAL JOB: this job's part of TOTAL transfers.
share() { echo $((($1 / jobs) + ($2 < $1 % jobs ? 1 : 0))); }

summary=()
for condition in $loads; do
    if [ "$condition" = busy ]; then
        for _ in $(seq "$(nproc)"); do
            bash -c 'while :; do :; done' &
            busy_pids+=($!)
        done
    fi
    for spec in $lines; do
        began=$SECONDS
        instance_pids=()
        for ((j = 0; j < jobs; j++)); do
            f2s=$(share "$count" "$j")
            f3s=$(share "$count" "$j")
            [ "$f2s" -eq 0 ] && [ "$f3s" -eq 0 ] && continue
            instance "$work/$condition/$spec/$j" "kq57-soak-$$-$j" "$spec" "$f2s" "$f3s" \
                >"$work/instance-$j.log" 2>&1 &
            instance_pids+=($!)
        done
        for p in "${instance_pids[@]}"; do wait "$p" || true; done
        instance_pids=()
        line=$(printf '%-12s %-5s' "$spec" "$condition")
        for command in F2 F3; do
            results=$(cat "$work/$condition/$spec"/*/results 2>/dev/null | grep "^$command " || true)
            passed=$(grep -c " pass " <<<"$results" || true)
            failed=$(grep -c " fail " <<<"$results" || true)
            median=$(grep " pass " <<<"$results" | awk '{ print $3 }' | sort -n |
                awk '{ a[NR] = $1 } END { if (NR) printf "%.1f", a[int((NR + 1) / 2)] / 1000 }')
            line+=$(printf '  %s: %3d passed, %d failed (median %s s)' "$command" "$passed" \
                "$failed" "${median:-n/a}")
            grep " fail " <<<"$results" | sort | uniq -c | sed "s|^|    $spec $condition |" || true
        done
        line+=$(printf '  [%d s]' $((SECONDS - began)))
        echo "$line"
        summary+=("$line")
    done
    stop_busy
done
echo
echo "summary: $count F2 and $count F3 per line model and load, $jobs at a time ($(nproc) cores)"
printf '%s\n' "${summary[@]}"
