#!/bin/bash
# kq57-prog's inputs and files against kq57-sim: --password takes what kq57's old-password
# prompt takes (ABC1); --backup onto the profile being written is refused (same name, hard
# link, symlink), and -o, --backup and --trace onto kq57.ovl or a serial port's device; -o and --backup that cannot be written are refused before a byte goes on
# the line, with the system's reason (a full disk too); a missing, binary, too large or
# unreadable profile each say so, and a byte-order mark is skipped; the port and where it
# came from are named at the start and in a port failure, and not as kq57's own terminal;
# verify names its sides, a changed read-back after a write is listed by field; --set takes
# an unquoted text; a damaged image section in kq57.ovl does not stop kq57-prog, damaged
# settings do. Argument: the build directory.
source "$(dirname "$0")/lib.sh"
e2e_setup "$1"
e2e_state_init 9600 # the line's time is not the subject here
cd "$E2E_WORK" || exit 1
prog() { "$E2E_BUILD/kq57-prog" "$@"; }
has() { grep -qF -- "$2" "$1"; }
full=$E2E_ROOT/full
"$E2E_BUILD/kq57-state" export default.txt

# expect CODE NAME ARGS...: runs kq57-prog, checks its exit status; stderr in NAME.err,
# stdout in NAME.out, the time it took in NAME_MS.
expect() {
    local code=$1 name=$2 start
    shift 2
    start=$(e2e_millis)
    prog "$@" >"$name.out" 2>"$name.err"
    local status=$?
    eval "${name//-/_}_MS=$(($(e2e_millis) - start))"
    e2e_check "$name: exit status $status, expected $code: $(cat "$name.err")" [ "$status" -eq "$code" ]
}
# said NAME TEXT: NAME.err holds the line "kq57-prog: TEXT".
said() { e2e_check "$1: said '$2': $(cat "$1.err")" grep -qxF -- "kq57-prog: $2" "$1.err"; }
# The simulator's trace lines so far: nothing went on the line while they stay the same.
line_count() { wc -l <"$E2E_ROOT/sim.trace"; }

# --- The old-password prompt's characters: a pager whose password is ABC1.
e2e_sim_start --save memory.txt
e2e_sim_stop
awk 'NR == 5 { $5 = "ABC1" } { print }' memory.txt >abc1.txt
e2e_sim_start --link COM1 --memory abc1.txt
expect 0 password-letters read -o abc1-pager.txt --password ABC1
expect 0 password-lower-case write default.txt --password abc1
expect 64 password-short read --password ABC
said password-short "--password takes four digits or letters (0-9, A-Z), as kq57's old-password prompt: ABC"
expect 64 password-sign read --password 12-4
e2e_sim_stop

e2e_sim_start --link COM1 --trace "$E2E_ROOT/sim.trace"
sim_dev=$E2E_SIM_DEV

# --- The port, and where it came from, at the start.
expect 0 port-from-ovl read -o p.txt
said port-from-ovl "port: COM1 from kq57.ovl, $sim_dev from the COM1 link"
mv kq57.ovl kept.ovl
expect 0 port-default read -o p.txt
said port-default "port: COM1 by default (no kq57.ovl), $sim_dev from the COM1 link"
mv kept.ovl kq57.ovl
expect 0 port-option read -o p.txt --port "$sim_dev"
said port-option "port: $sim_dev from --port"
# A COM2 link to an adapter that is not plugged in: the failure says where the port came from.
ln -s "$E2E_ROOT/no-adapter" COM2
expect 6 port-com2 read --port COM2
said port-com2 "port: COM2 from --port, $E2E_ROOT/no-adapter from the COM2 link"
said port-com2 "COM2 ($E2E_ROOT/no-adapter): not found - COM2 from --port, $E2E_ROOT/no-adapter from the COM2 link; choose the port with --port COM1|COM2|DEVICE"
rm COM2
# The standard device, only where there is none to disturb.
if [ ! -e /dev/ttyS1 ]; then
    expect 6 port-com2-default read --port COM2
    said port-com2-default "port: COM2 from --port, /dev/ttyS1 by default (no COM2 link)"
    said port-com2-default "COM2 (/dev/ttyS1): not found - COM2 from --port, /dev/ttyS1 by default (no COM2 link); choose the port with --port COM1|COM2|DEVICE"
else
    echo "note: /dev/ttyS1 exists; the default device is not tried"
fi

# --- verify names its sides; --set takes an unquoted text.
expect 0 set-unquoted write default.txt --set 'Title Line=NEW TITLE' --set 'AIR Password=12345678'
expect 4 verify-sides verify default.txt
e2e_check "verify-sides: labelled: $(cat verify-sides.out)" [ "$(cat verify-sides.out)" = \
    'Title Line: profile "    HELLO     ", pager "NEW TITLE     "
AIR Password: profile "90417526", pager "12345678"' ]
expect 0 set-quoted-blanks write default.txt --set 'Title Line="  NEW"'
expect 0 read-back read -o after.txt
e2e_check "--set with quotes keeps the leading blanks" has after.txt 'Title Line = "  NEW         "'

# --- Files that cannot be written: refused before the session, with the reason.
printf 'kq57-profile 1\nDipol = Inverted\n' >self.txt
cp self.txt self.before
ln self.txt hard.txt
ln -s self.txt sym.txt
lines=$(line_count)
for backup in ./self.txt "$E2E_WORK/self.txt" hard.txt sym.txt; do
    expect 64 backup-self write self.txt --backup "$backup"
    said backup-self "--backup $backup is the profile being written (self.txt); give another file"
done
expect 64 trace-self write self.txt --trace ./self.txt
said trace-self "--trace ./self.txt is the profile being written (self.txt); give another file"
expect 64 trace-output read -o t.txt --trace ./t.txt
said trace-output "--trace ./t.txt is the file of -o t.txt; give another file"
e2e_check "backup onto the profile: the profile unchanged" cmp -s self.txt self.before
# kq57.ovl is read by every session and changed by none: no output option names it, by any
# spelling or link; refused before the line is touched, kq57.ovl byte for byte as it was.
cp kq57.ovl state.before
ln -s kq57.ovl state-sym
ln kq57.ovl state-hard
while IFS='|' read -r name args; do
    # shellcheck disable=SC2086 # the arguments are words
    expect 64 "state-$name" $args
    read -r -a words <<<"$args"
    said "state-$name" "${words[-2]} ${words[-1]} is the state file kq57.ovl, which kq57-prog never changes; give another file"
done <<'EOF'
trace|read --trace kq57.ovl
output|read -o kq57.ovl
backup|write self.txt --backup kq57.ovl
dot-slash|read -o ./kq57.ovl
symlink|write self.txt --backup state-sym
hard-link|read --trace state-hard
verify-trace|verify self.txt --trace ./kq57.ovl
EOF
e2e_check "state file: byte for byte as it was" cmp -s kq57.ovl state.before
e2e_check "state file: kq57-state check says OK" eval '"$E2E_BUILD/kq57-state" check | grep -qF "kq57.ovl is OK."'
rm state-sym state-hard state.before
# Nor may a trace or a profile go into a serial port's device: that would be the pager's line.
expect 64 trace-port read --trace COM1
said trace-port "--trace COM1 is the serial port COM1 ($E2E_SIM_DEV); give another file"
expect 64 trace-port-device read --trace "$E2E_SIM_DEV"
said trace-port-device "--trace $E2E_SIM_DEV is the serial port COM1 ($E2E_SIM_DEV); give another file"
expect 64 trace-given-port read --port "$E2E_SIM_DEV" --trace COM1
said trace-given-port "--trace COM1 is the serial port given with --port ($E2E_SIM_DEV); give another file"
mkdir -p locked adir && chmod 555 locked
# NAME WHAT TEXT: the -o (read) and --backup (write) forms of each.
while IFS='|' read -r name target reason; do
    expect 74 "out-$name" read -o "$target"
    said "out-$name" "$target: cannot be written: $reason"
    e2e_check "out-$name: told at once ($(eval echo "\$out_${name//-/_}_MS") ms, limit 2000)" \
        [ "$(eval echo "\$out_${name//-/_}_MS")" -lt 2000 ]
    expect 74 "backup-$name" write default.txt --backup "$target"
    said "backup-$name" "$target: cannot be written: $reason"
done <<'EOF'
device|/dev/full|not a regular file; give a file name, or - for standard output
directory|adir|Is a directory; give a file name in it
missing-dir|no/such/dir/p.txt|No such file or directory; create the directory no/such/dir first
read-only-dir|locked/p.txt|Permission denied; make the directory writable for you, or choose another
EOF
e2e_check "unwritable files: nothing on the line" [ "$(line_count)" -eq "$lines" ]
e2e_check "unwritable files: no output left" [ ! -e locked/p.txt ] && [ -z "$(ls adir)" ]

mkdir -p "$full"
if mount -t tmpfs -o size=64k,mode=755 tmpfs "$full" 2>/dev/null; then
    trap 'umount -l "$full"; e2e_sim_end_all; e2e_cleanup' EXIT
    dd if=/dev/zero of="$full/filler" bs=4k 2>/dev/null
    expect 74 out-full read -o "$full/p.txt"
    said out-full "$full/p.txt: cannot be written: No space left on device; free some disk space, or choose a file on another disk"
    expect 74 backup-full write default.txt --backup "$full/b.txt"
    said backup-full "$full/b.txt: cannot be written: No space left on device; free some disk space, or choose a file on another disk"
    e2e_check "full disk: nothing on the line" [ "$(line_count)" -eq "$lines" ]
    e2e_check "full disk: no file left: $(ls "$full")" [ "$(ls "$full")" = filler ]
    umount "$full"
    trap 'e2e_sim_end_all; e2e_cleanup' EXIT
else
    echo "note: a full disk not tried, no tmpfs mount allowed here"
fi

# Standard output on a full disk: found only when written, then named as well.
prog read >/dev/full 2>stdout-full.err
status=$?
e2e_check "read to a full standard output: exit status $status" [ "$status" -eq 74 ]
said stdout-full "(standard output): cannot be written: No space left on device; free some disk space, or choose a file on another disk"

# --- Profiles that cannot be read: each its own text.
lines=$(line_count)
head -c 14000000 /dev/zero | tr '\0' '#' >huge.txt
printf '\357\273\277kq57-profile 1\nTitle Line = "BOM"\n' >bom.txt
printf 'kq57-profile 1\n# for nobody\n' >secret.txt && chmod 600 secret.txt
while IFS='|' read -r name file text; do
    expect 5 "profile-$name" verify "$file"
    said "profile-$name" "$file: $text"
done <<EOF
missing|missing.txt|cannot be read: No such file or directory; give the path of a profile (kq57-prog read -o FILE writes one)
directory|adir|cannot be read: Is a directory; give the path of a profile (kq57-prog read -o FILE writes one)
binary|kq57.ovl|a binary file, not a profile (a NUL byte at offset 131); a profile is a text file whose first line is "kq57-profile 1"
huge|huge.txt|larger than a profile can be (64 KiB); give the path of a profile (kq57-prog read -o FILE writes one)
EOF
# Root reads any file: the unreadable profile is tried as nobody.
as_nobody() { setpriv --reuid=nobody --regid=nogroup --clear-groups "$@"; }
if as_nobody true 2>/dev/null; then
    chmod 755 "$E2E_ROOT" "$E2E_WORK"
    as_nobody "$E2E_BUILD/kq57-prog" verify secret.txt 2>profile-unreadable.err
    status=$?
    e2e_check "profile-unreadable: exit status $status" [ "$status" -eq 5 ]
    said profile-unreadable "secret.txt: cannot be read: Permission denied; make it readable for you (chmod u+r secret.txt)"
    # An unreadable kq57.ovl: the reason, and the remedy for kq57-prog.
    mode=$(stat -c %a kq57.ovl)
    chmod 600 kq57.ovl
    as_nobody "$E2E_BUILD/kq57-prog" read 2>ovl-unreadable.err
    status=$?
    chmod "$mode" kq57.ovl
    e2e_check "ovl-unreadable: exit status $status" [ "$status" -eq 74 ]
    said ovl-unreadable "cannot read kq57.ovl in $E2E_WORK: Permission denied: make it readable for you (chmod u+r) and run kq57-prog again"
else
    echo "note: an unreadable profile not tried, no setpriv here"
fi
e2e_check "bad profiles: nothing on the line" [ "$(line_count)" -eq "$lines" ]
expect 0 profile-bom write bom.txt
expect 0 read-bom read -o after-bom.txt
e2e_check "a byte-order mark is skipped" has after-bom.txt 'Title Line = "BOM           "'

# --- A damaged image section in kq57.ovl: kq57-prog needs only the settings.
cp kq57.ovl intact.ovl
printf '\377' | dd of=kq57.ovl bs=1 seek=3 conv=notrunc 2>/dev/null
expect 0 ovl-image-damaged read -o p.txt
said ovl-image-damaged "kq57.ovl: the image section is damaged; kq57-prog uses only its serial settings, which are intact"
e2e_check "damaged image: one line about it" [ "$(grep -c 'kq57.ovl: ' ovl-image-damaged.err)" -eq 1 ]
cp intact.ovl kq57.ovl
printf '\377' | dd of=kq57.ovl bs=1 seek=139 conv=notrunc 2>/dev/null
lines=$(line_count)
expect 74 ovl-settings-damaged read -o p.txt
e2e_check "damaged settings: refused: $(cat ovl-settings-damaged.err)" \
    has ovl-settings-damaged.err "kq57.ovl: The overlay file is damaged. (code 505)"
e2e_check "damaged settings: nothing on the line" [ "$(line_count)" -eq "$lines" ]
cp intact.ovl kq57.ovl
e2e_sim_stop

# --- A changed read-back after a write, listed by field: Address3 is disabled, so its
# digits do not show; the bytes say what changed.
e2e_sim_start --link COM1 --changed-read 20
expect 4 changed-hidden write default.txt
e2e_check "changed read-back by field: $(cat changed-hidden.out)" [ "$(cat changed-hidden.out)" = \
    'Address3: written Disable (81 23 45 69), read back Disable (7E DC 45 69)' ]
e2e_sim_stop

# --- The port is the terminal kq57-prog runs in: named as kq57-prog's, not kq57's.
e2e_start kq57-prog read --port /dev/tty
e2e_wait_exit
e2e_check "own terminal: exit status $E2E_STATUS" [ "$E2E_STATUS" -eq 6 ]
e2e_check "own terminal: named as this program's: $(e2e_screen | grep .)" \
    e2e_screen_has "kq57-prog: /dev/tty: is the terminal kq57-prog runs in"
e2e_finish
