#!/bin/bash
# kq57-state against real files: init (refusing and --force), show, show --reveal, check on
# a good and a damaged file, the help texts and --version, the system's reason and the
# remedy for a file it cannot create, extra words, and output that cannot be written; init,
# init --force and export below a working directory deeper than PATH_MAX, to a 255-byte name.
# Argument: the build directory.
set -u
export LANG=C.UTF-8 LC_ALL=C.UTF-8 TZ=UTC
source_dir="$(cd "$(dirname "$0")/../.." && pwd)"
tool="$(cd "${1:?usage: test_state_tool.sh BUILD_DIR}" && pwd)/kq57-state"
source "$(dirname "$0")/lib.sh" # e2e_expect_refusals
work="$(mktemp -d /tmp/kq57-state-e2e-XXXXXX)"
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# run NAME EXPECTED_STATUS COMMAND...: output in $out (stdout and stderr together)
run() {
    local name=$1 want=$2
    shift 2
    out="$("$@" 2>&1)"
    local status=$?
    [ "$status" -eq "$want" ] || fail "$name: exit status $status, expected $want; output:
$out"
}
expect_text() { grep -qF -- "$2" <<<"$out" || fail "$1: no '$2' in output:
$out"; }
expect_no_text() { ! grep -qF -- "$2" <<<"$out" || fail "$1: unexpected '$2' in output"; }

# init creates exactly the 142-byte file, and check accepts it. The file holds the
# over-the-air password: it is the user's alone whatever the umask lets through.
umask 000
run "init" 0 "$tool" init
umask 022
[ -f kq57.ovl ] && [ "$(stat -c %s kq57.ovl)" -eq 142 ] || fail "init: no 142-byte kq57.ovl"
[ "$(stat -c %a kq57.ovl)" = 600 ] || fail "init: mode $(stat -c %a kq57.ovl), not 600"
run "check good" 0 "$tool" check
expect_text "check good" "kq57.ovl is OK."
expect_no_text "check good" "Note:"
# A file that others can open (made by an older kq57-state, or opened up since) is told of,
# and left as it is.
chmod 644 kq57.ovl
run "check open to others" 0 "$tool" check
expect_text "check open to others" "kq57.ovl is OK."
expect_text "check open to others" "Note: other users can open kq57.ovl (mode 0644), which holds the over-the-air password: 'chmod go-rwx kq57.ovl' makes it yours alone."
[ "$(stat -c %a kq57.ovl)" = 644 ] || fail "check changed the mode to $(stat -c %a kq57.ovl)"
chmod 600 kq57.ovl

# A second init leaves the user's file alone; --force replaces it, keeping the permissions
# the user gave it.
printf 'user data' >kq57.ovl
chmod 640 kq57.ovl
run "init refusing" 1 "$tool" init
expect_text "init refusing" "already exists"
[ "$(cat kq57.ovl)" = "user data" ] || fail "init refusing: file changed"
run "init --force" 0 "$tool" init --force
[ "$(stat -c %s kq57.ovl)" -eq 142 ] || fail "init --force: file not replaced"
[ "$(stat -c %a kq57.ovl)" = 640 ] || fail "init --force: permissions $(stat -c %a kq57.ovl)"
[ "$(ls -A | wc -l)" -eq 1 ] || fail "init --force: stray files: $(ls -A)"

# show: settings, the twenty fields as the form shows them, passwords masked, hex dump.
run "show" 0 "$tool" show
expect_text "show" "Port       COM1"
expect_text "show" "Baud rate  1200 bit/s"
expect_text "show" "Title Line          [    HELLO     ]"
expect_text "show" "Welcome Line        [WELCOME TO USE]"
expect_text "show" "Address3            [Disable]"
expect_text "show" "Password            [xxxx]"
expect_text "show" "AIR Password        [xxxxxxxx]"
expect_text "show" "  0: 5A AA 3C C3 20 20 20 20 48 45 4C 4C 4F 20 20 20"
[ "$(grep -c '\[' <<<"$out")" -eq 20 ] || fail "show: not twenty fields"
expect_text "show" " 48: 00 00 88 88 88 88 88 88 ** ** AB CD 92 83 75 68"
expect_text "show" " 96: 4F 4B 00 00 ** ** ** ** ** ** ** ** FF 03 00 00"
expect_no_text "show" "90417526"

run "show --reveal" 0 "$tool" show --reveal
expect_text "show --reveal" "Password            [0000]"
expect_text "show --reveal" "AIR Password        [90417526]"
expect_text "show --reveal" " 96: 4F 4B 00 00 39 30 34 31 37 35 32 36 FF 03 00 00"

# Code page 437 text comes out as UTF-8: a box corner (0xC9) in the title line is ╔.
# Stored byte = plain ^ key ^ constant, so the stored byte changes by the same bits, and
# the checksum (little-endian sum of the plain bytes) by 0xC9 - 0x20.
patch_byte() { printf "\\x$(printf %02x "$2")" | dd of=kq57.ovl bs=1 seek="$1" conv=notrunc status=none; }
cp kq57.ovl good.ovl
b4=$(od -An -tu1 -j4 -N1 kq57.ovl)
patch_byte 4 $((b4 ^ (0x20 ^ 0xC9)))
read -r lo hi < <(od -An -tu1 -j128 -N2 kq57.ovl)
sum=$(((lo + hi * 256 + 0xC9 - 0x20) & 0xFFFF))
patch_byte 128 $((sum & 255))
patch_byte 129 $((sum >> 8))
run "show cp437" 0 "$tool" show
expect_text "show cp437" "Title Line          [╔   HELLO     ]"
cp good.ovl kq57.ovl
rm good.ovl

# Damaged files: the program's own report and exit status 1, for check and show alike.
patch_byte 10 1
run "check image damaged" 1 "$tool" check
expect_text "check image damaged" "The overlay file is damaged. "
expect_text "check image damaged" "Error code: 503"
run "show image damaged" 1 "$tool" show
expect_text "show image damaged" "Error code: 503"
"$tool" init --force >/dev/null
patch_byte 130 9
run "check settings damaged" 1 "$tool" check
expect_text "check settings damaged" "Error code: 505"
rm kq57.ovl
run "check missing" 1 "$tool" check
expect_text "check missing" "File system error. "
expect_text "check missing" "Error code: 406"
expect_text "check missing" "kq57.ovl not found in $work: create it with 'kq57-state init'"

# Files it cannot create: the system's reason, what to do, and nothing left behind.
mkdir kq57.ovl
run "init --force on a directory" 1 "$tool" init --force
expect_text "init --force on a directory" \
    "kq57-state: cannot create kq57.ovl: Is a directory: move it away and run 'kq57-state init' again"
rmdir kq57.ovl
mkdir locked
chmod 555 locked
(cd locked && "$tool" init >../init.out 2>&1)
status=$?
out=$(cat init.out)
rm init.out
[ "$status" -eq 1 ] || fail "init in a read-only directory: exit status $status"
expect_text "init in a read-only directory" "kq57-state: cannot create kq57.ovl: Permission denied: \
make the directory writable for you, or run 'kq57-state init' in one you may write"
[ -z "$(ls -A locked)" ] || fail "init in a read-only directory left: $(ls -A locked)"
rmdir locked

# Output that cannot be written is an error, not a success.
"$tool" init >/dev/null
for command in "show" "check" "--help" "--version"; do
    # shellcheck disable=SC2086
    run "$command >/dev/full" 1 sh -c "exec \"\$0\" $command >/dev/full" "$tool"
    expect_text "$command >/dev/full" "kq57-state: cannot write the output: No space left on device"
done
rm kq57.ovl

# Help, overall and per command; unknown input is a usage error.
run "--help" 0 "$tool" --help
expect_text "--help" "Usage: kq57-state COMMAND"
for command in init show check; do
    run "$command --help" 0 "$tool" "$command" --help
    expect_text "$command --help" "Usage: kq57-state $command"
done
[ ! -e kq57.ovl ] || fail "--help created a file"
run "no command" 2 "$tool"
run "unknown command" 2 "$tool" frobnicate
# Options as getopt_long takes them: an unknown or incomplete one gets exactly its message and
# the hint to --help on standard error, and the usage status 2.
e2e_expect_refusals "$tool" "Try 'kq57-state --help' for more information." <<'EOF'
init --forse|kq57-state: unrecognized option '--forse'
--bogus|kq57-state: unrecognized option '--bogus'
-x|kq57-state: invalid option -- 'x'
init --force=yes|kq57-state: option '--force' doesn't allow an argument
show --reveal=yes|kq57-state: option '--reveal' doesn't allow an argument
check --help=1|kq57-state: option '--help' doesn't allow an argument
EOF
run "import without its FILE" 2 "$tool" import
expect_text "import without its FILE" "kq57-state: one profile FILE is needed"
expect_text "import without its FILE" "Usage: kq57-state import FILE"
for args in "init extra" "show --reveal extra" "check extra"; do
    # shellcheck disable=SC2086
    run "$args" 2 "$tool" $args
    expect_text "$args" "kq57-state: unexpected argument 'extra'"
    expect_text "$args" "Usage: kq57-state ${args%% *}"
done
[ ! -e kq57.ovl ] || fail "a refused command created a file"

# "--" ends the options: show with nothing after it shows, a file after it may begin with "-".
"$tool" init >/dev/null
run "show --" 0 "$tool" show --
expect_text "show --" "Serial settings"
run "export -- -profile" 0 "$tool" export -- -profile
grep -q "kq57-profile 1" -- -profile || fail "export -- -profile: no profile in -profile"
run "-- check" 0 "$tool" -- check
expect_text "-- check" "kq57.ovl is OK."
# A unique beginning stands for the option.
run "show --rev" 0 "$tool" show --rev
expect_no_text "show --rev" "**"
rm -- kq57.ovl -profile

version=$(sed -n 's/^project(kq57 VERSION \([0-9.]*\) .*/\1/p' "$source_dir/CMakeLists.txt")
run "--version" 0 "$tool" --version
[ "$out" = "kq57-state $version" ] || fail "--version: '$out', expected 'kq57-state $version'"

failures=$((failures + E2E_FAILURES))
# --- Below a working directory deeper than PATH_MAX (the system cannot name it): init,
# init --force and show work; a name at the entry limit (255 bytes) is exported to.
(
    step=$(printf 'd%.0s' $(seq 200))
    depth=0
    while [ "$depth" -le "$(getconf PATH_MAX /)" ]; do
        mkdir "$step" && cd "$step" || exit 1
        depth=$((depth + 201))
    done
    run "deep: init" 0 "$tool" init
    run "deep: init --force" 0 "$tool" init --force
    expect_text "deep: init --force" "Created kq57.ovl"
    run "deep: show" 0 "$tool" show
    long=$(printf 'n%.0s' $(seq 255))
    run "deep: export to a 255-byte name" 0 "$tool" export "$long"
    [ "$(head -c 12 "$long")" = kq57-profile ] || fail "deep: export: $(head -c 40 "$long")"
    [ "$(ls -A | wc -l)" -eq 2 ] || fail "deep: stray files: $(ls -A | cut -c1-40)"
    [ "$failures" -eq 0 ]
) || failures=$((failures + 1))

if [ "$failures" -ne 0 ]; then
    echo "$failures check(s) failed"
    exit 1
fi
echo "all kq57-state checks passed"
