#!/bin/bash
# kq57-state export, import and diff: export writes the image of kq57.ovl as a profile (mode
# 0600, standard output without FILE); import puts an edited profile into kq57.ovl, which
# kq57 then starts with, and refuses a bad one with FILE:LINE and the file unchanged; an
# import that cannot be saved (read-only file, full disk) gives the report with a remedy for
# kq57-state, and the file unchanged; diff takes profiles and state files and exits 0, 1 or
# 2. Argument: the build directory.
source "$(dirname "$0")/lib.sh"
e2e_setup "$1"
e2e_state_init
cd "$E2E_WORK" || exit 1
state() { "$E2E_BUILD/kq57-state" "$@"; }
has() { grep -qF -- "$2" "$1"; }

state export exported.txt
e2e_check "export: exit status $?" [ $? -eq 0 ]
e2e_check "export: mode $(stat -c %a exported.txt)" [ "$(stat -c %a exported.txt)" = 600 ]
state export >stdout.txt
e2e_check "export to standard output is the same text" cmp -s exported.txt stdout.txt
e2e_check "export: the passwords in clear" has exported.txt 'AIR Password = "90417526"'
state diff exported.txt kq57.ovl
e2e_check "diff of a file and its export: exit status $?" [ $? -eq 0 ]
# A byte-order mark first, as some editors write it: diff takes it as import does.
printf '\xEF\xBB\xBF' | cat - exported.txt >marked.txt
state diff marked.txt kq57.ovl 2>marked.err
status=$?
e2e_check "diff of a profile with a byte-order mark: exit status $status: $(cat marked.err)" \
    [ "$status" -eq 0 ]

sed -e 's/^Title Line = .*/Title Line = "IMPORTED"/' -e 's/^Address2 = .*/Address2 = 0000777/' \
    -e 's/^LCD Contrast Level = .*/LCD Contrast Level = 12/' exported.txt >edited.txt
state diff exported.txt edited.txt >edit.diff
status=$?
e2e_check "diff of the edit: exit status $status" [ "$status" -eq 1 ]
e2e_check "diff of the edit: $(cat edit.diff)" [ "$(cat edit.diff)" = \
    'Title Line: "    HELLO     " -> "IMPORTED      "
Address2: 1234568 -> 0000777
LCD Contrast Level: 5 -> 12' ]

cp kq57.ovl before.ovl
sed 's/^Address2 = .*/Address2 = 77777777/' exported.txt >bad.txt
state import bad.txt 2>bad.err
status=$?
e2e_check "bad import: exit status $status" [ "$status" -eq 1 ]
e2e_check "bad import: where and what: $(cat bad.err)" has bad.err \
    'kq57-state: bad.txt:8: Address2: "77777777" is not 1 to 7 digits 0-9, or Disable'
e2e_check "bad import: kq57.ovl unchanged" cmp -s kq57.ovl before.ovl

# An import that cannot be saved: the report says to import again, not to start kq57.
# import_fails WHAT REASON: kq57-state import edited.txt in the working directory fails so.
import_fails() {
    local before out status
    before=$(md5sum <kq57.ovl)
    out=$(state import edited.txt 2>&1)
    status=$?
    e2e_check "$1: exit status $status" [ "$status" -eq 1 ]
    e2e_check "$1: the report: $out" [ "$out" = "
File system error. 
Error code: 403
cannot save kq57.ovl in $PWD: $2" ]
    e2e_check "$1: kq57.ovl unchanged" [ "$(md5sum <kq57.ovl)" = "$before" ]
    e2e_check "$1: nothing left beside it: $(ls -A)" [ -z "$(ls -A | grep tmp)" ]
}
chmod 444 kq57.ovl
import_fails "read-only kq57.ovl" \
    "Permission denied: make it writable for you (chmod u+w) and run 'kq57-state import' again"
chmod 644 kq57.ovl
# Below the file size limit a write fails with EFBIG rather than ending kq57-state.
(
    ulimit -f 0
    failures=$E2E_FAILURES
    import_fails "file size limit" "File too large: raise the file size limit (ulimit -f) and \
run 'kq57-state import' again; kq57.ovl is unchanged"
    [ "$E2E_FAILURES" -eq "$failures" ]
) 2>&1 | cat # the checks' lines through a pipe, which the limit leaves alone
[ "${PIPESTATUS[0]}" -eq 0 ] || E2E_FAILURES=$((E2E_FAILURES + 1))
full=$E2E_ROOT/full
mkdir -p "$full"
if mount -t tmpfs -o size=64k,mode=755 tmpfs "$full" 2>/dev/null; then
    trap 'umount -l "$full"; e2e_cleanup' EXIT
    cp kq57.ovl edited.txt "$full"
    cd "$full" || exit 1
    dd if=/dev/zero of=filler bs=4k 2>/dev/null
    import_fails "full disk" "No space left on device: free some disk space and run \
'kq57-state import' again; kq57.ovl is unchanged"
    rm filler
    state import edited.txt >/dev/null
    e2e_check "full disk: once there is room, the import works" state diff edited.txt kq57.ovl
    cd "$E2E_WORK" || exit 1
    umount "$full" || umount -l "$full"
    trap e2e_cleanup EXIT
else
    echo "note: the full disk not tried, no tmpfs mount allowed here"
fi

state import edited.txt >/dev/null
e2e_check "import: exit status $?" [ $? -eq 0 ]
state check >/dev/null
e2e_check "import: kq57.ovl still sound" [ $? -eq 0 ]
state diff edited.txt kq57.ovl
e2e_check "import: kq57.ovl holds the profile" [ $? -eq 0 ]
state export >again.txt
e2e_check "export shows the text filled with blanks" has again.txt 'Title Line = "IMPORTED      "'
state import again.txt >/dev/null
state export | cmp -s - again.txt
e2e_check "export, import, export gives the same text" [ $? -eq 0 ]

# The address types a profile gives are not kept by kq57.ovl: import says so, by label.
printf 'Address1 Type = Public\nAddress3 Type = Person\n' | cat again.txt - >typed.txt
state import typed.txt >typed.out 2>typed.err
e2e_check "import of address types: exit status $?" [ $? -eq 0 ]
e2e_check "import of address types: said once: $(cat typed.err)" [ "$(cat typed.err)" = \
    "kq57-state: typed.txt: Address1 Type, Address3 Type: not imported (the pager neither keeps \
nor sends them, so no read or write carries them)" ]
e2e_check "import of address types: the rest imported" state diff again.txt kq57.ovl
state import again.txt 2>again.err >/dev/null
e2e_check "import without address types: nothing said" [ ! -s again.err ]

# kq57 starts with the imported values.
e2e_start kq57
e2e_wait_for "Esc: quit"
e2e_check "the form shows the imported title" [ "$(e2e_cell 25 8 14)" = "IMPORTED      " ]
e2e_check "the form shows the imported Address2" [ "$(e2e_cell 25 12 7)" = "0000777" ]
e2e_send Escape
e2e_wait_exit

state diff edited.txt missing.txt 2>missing.err
e2e_check "diff with a missing file: exit status $?" [ $? -eq 2 ]
printf 'not a profile' >junk.txt
state diff junk.txt edited.txt 2>junk.err
e2e_check "diff with junk: exit status $?" [ $? -eq 2 ]
e2e_check "diff with junk: said so: $(cat junk.err)" has junk.err "neither a profile nor a usable state file"
e2e_finish
