#!/bin/bash
# kq57-prog.exe check under Wine shows only the findings Windows has: the same labels in the
# same order as the Linux kq57-prog check on the same case, less those about a device node's
# permissions, the dialout group, the Linux programs that take new serial ports and the other
# programs that have the port open (none can on Windows: it is opened exclusively); and the
# port is named as Windows names it (\\.\COM1), without the Linux note about a COMn link.
# Cases: a pager behind COM1, and a COM2 that leads nowhere; and check --help, which lists
# only the findings Windows has.
# Arguments: the Windows build, the Linux build, the run's Wine directory.
source "$(dirname "$0")/lib_win.sh"
win_setup "$@"
e2e_state_init 9600 # the line time is not what this test is about
cd "$E2E_WORK" || exit 1
missing=$E2E_ROOT/no-adapter
ln -s "$missing" COM2
win_map COM1="$E2E_WORK/COM1" COM2="$missing"

linux_only='^(permissions|dialout group|ModemManager|brltty|holder|also open|not seen)$'
labels() { win_normalise "$1" | sed -n 's/^\([^:]*\): .*/\1/p'; }

for port in COM1 COM2; do
    e2e_sim_start --link COM1
    linux_run kq57-prog check --port "$port"
    win_run kq57-prog check --port "$port"
    e2e_sim_stop
    e2e_check "check --port $port: exit status $WIN_STATUS on Windows, $LINUX_STATUS on Linux" \
        [ "$WIN_STATUS" -eq "$LINUX_STATUS" ]
    expected=$(labels "$E2E_ROOT/lin.out" | grep -vE "$linux_only")
    e2e_check "check --port $port: the labels on Windows:
$(labels "$E2E_ROOT/win.out" | tr '\n' ' ')
expected: $(tr '\n' ' ' <<<"$expected")" [ "$(labels "$E2E_ROOT/win.out")" = "$expected" ]
    e2e_check "check --port $port: the port line: $(win_normalise "$E2E_ROOT/win.err" | head -1)" \
        [ "$(win_normalise "$E2E_ROOT/win.err" | head -1)" = "kq57-prog: port: $port from --port, \\\\.\\$port" ]
    e2e_check "check --port $port: no link named: $(grep -i link "$E2E_ROOT/win.err")" \
        e2e_not grep -qi link "$E2E_ROOT/win.err"
done

# check --help lists the findings as Windows has them: Linux's list less the Linux-only ones.
help_linux_only=${linux_only#^}
help_linux_only="^  ${help_linux_only%\$}  "
linux_run kq57-prog check --help
win_run kq57-prog check --help
win_same_as_linux "check --help, less the Linux-only findings" "/$help_linux_only/d"
e2e_check "check --help on Windows lists no Linux-only finding:
$(win_normalise "$E2E_ROOT/win.out" | grep -E "$help_linux_only")" \
    e2e_not grep -qE "$help_linux_only" "$E2E_ROOT/win.out"
linux_only_count=$(($(tr -cd '|' <<<"$linux_only" | wc -c) + 1))
e2e_check "check --help on Linux lists all $linux_only_count of them:
$(grep -E "$help_linux_only" "$E2E_ROOT/lin.out")" \
    [ "$(grep -cE "$help_linux_only" "$E2E_ROOT/lin.out")" -eq "$linux_only_count" ]
e2e_finish
