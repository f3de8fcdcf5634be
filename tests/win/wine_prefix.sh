# Wine prefixes for the Windows tests, sourced by wine-run.sh and the Windows e2e harness.
#
#   wine_template DIR          DIR/template: a prefix made once with wineboot -i (under a lock,
#                              so parallel callers wait for the first); prints its path
#   wine_prefix_copy SRC DEST  a prefix of its own for one test, made from SRC in milliseconds
#   wine_map_ports PREFIX COM1=PATH ...   these COM ports onto these paths (then a new server)
#   wine_server_start PREFIX / wine_server_end PREFIX
#
# Wine gives COM1, COM2, ... to the machine's own /dev/ttyS*, /dev/ttyUSB* and /dev/ttyACM*
# when its server starts, unless HKLM\Software\Wine\Ports names the path for a port. The
# template names a path that does not exist for every port from COM1 to COM255, so a test
# that opens a port it did not map gets "not found", never a real device; Wine puts the
# machine's own ports past them (COM256), which no test names.

export WINEDEBUG=-all
# No first-run installers for .NET and the HTML engine: the programs need neither.
export WINEDLLOVERRIDES="mscoree,mshtml="

WINE_MAPPED_PORTS=255

# wine_run_in PREFIX COMMAND...: a command with WINEPREFIX set to PREFIX. Not with the lock's
# descriptor (9): a server started under the lock would hold the lock as long as it lives.
wine_run_in() {
    local prefix=$1
    shift
    WINEPREFIX=$prefix "$@" 9>&-
}

# wine_server_start PREFIX: the prefix's server and its services (the first program starts
# them), started here with their output to PREFIX/wineserver.log (the server lists its objects
# when it is ended) rather than into a program's standard error, a test's terminal or ctest's
# pipe, which ctest would wait on. The server stays until 30 s after the last program ends, or
# until wine_server_end.
WINE_SERVER_LINGER=30
wine_server_start() {
    wine_run_in "$1" wineserver -p"$WINE_SERVER_LINGER" >>"$1/wineserver.log" 2>&1
    wine_run_in "$1" wine cmd /c exit 0 </dev/null >>"$1/wineserver.log" 2>&1
}

# wine_server_end PREFIX: ends the prefix's server and every program in it.
wine_server_end() {
    wine_run_in "$1" wineserver -k >/dev/null 2>&1
    wine_run_in "$1" wineserver -w >/dev/null 2>&1
    return 0
}

wine_template() {
    local root=$1 template=$1/template
    mkdir -p "$root" || return 1
    (
        flock 9 || exit 1
        [ -f "$template/.kq57-ready" ] && exit 0
        rm -rf "$template"
        mkdir -p "$template/no-port" || exit 1
        wine_run_in "$template" wineserver -p >/dev/null 2>&1
        wine_run_in "$template" wineboot -i >/dev/null 2>&1 || {
            echo "wineboot -i failed in $template" >&2
            exit 1
        }
        local reg=$root/ports.reg n
        {
            printf 'REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\Software\\Wine\\Ports]\n'
            for ((n = 1; n <= WINE_MAPPED_PORTS; n++)); do
                printf '"COM%d"="%s/no-port/COM%d"\n' "$n" "$template" "$n"
            done
        } >"$reg"
        wine_run_in "$template" wine regedit /S "$(wine_run_in "$template" winepath -w "$reg")" \
            >/dev/null 2>&1 || exit 1
        wine_server_end "$template"
        rm -f "$template/wineserver.log"
        touch "$template/.kq57-ready"
    ) 9>"$root/template.lock" || return 1
    printf '%s\n' "$template"
}

# The copy shares the template's files by hard links, except those Wine rewrites in place:
# the registry (its server saves by writing a new file, but a copy costs little) and the
# .ini files. The template itself never runs again.
wine_prefix_copy() {
    local src=$1 dest=$2 f
    rm -rf "$dest"
    cp -al "$src" "$dest" || return 1
    rm -f "$dest/.kq57-ready" "$dest/wineserver.log"
    for f in "$src"/*.reg "$src"/drive_c/windows/*.ini; do
        [ -e "$f" ] || continue
        cp --remove-destination "$f" "$dest/${f#"$src"/}" || return 1
    done
    # The ports that lead nowhere, in the copy's own directory.
    sed -i "s|$src/no-port/|$dest/no-port/|" "$dest/system.reg" || return 1
}

# wine_map_ports PREFIX COMn=PATH ...: the ports in the registry, then a new server, which
# maps them as its services start.
wine_map_ports() {
    local prefix=$1 entry
    shift
    wine_server_start "$prefix"
    for entry in "$@"; do
        wine_run_in "$prefix" wine reg add 'HKLM\Software\Wine\Ports' /v "${entry%%=*}" \
            /d "${entry#*=}" /f >/dev/null 2>&1 || return 1
    done
    wine_server_end "$prefix"
    wine_server_start "$prefix"
}

# wine_port_target PREFIX COMn: where Wine's server has put the port (its dosdevices link).
wine_port_target() {
    local name
    name=$(tr '[:upper:]' '[:lower:]' <<<"$2")
    readlink "$1/dosdevices/$name"
}
