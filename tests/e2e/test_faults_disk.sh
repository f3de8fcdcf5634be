#!/bin/bash
# The state file becomes unwritable while kq57 runs: replaced by a directory, a dangling
# symlink or a symlink to another file (which kq57 must never write), made read-only, or the
# disk full. F1 (save the settings) ends with "File system error." and code 405, F3 (save the
# image before writing the pager) with code 403 and no word sent to the pager, then a line
# with the file, the system's reason and what to do; exit status 1, the terminal restored,
# every file as it was, and no temporary file left behind. (A read-only directory is no
# fault: test_faults_in_place.)
# Argument: the build directory.
source "$(dirname "$0")/lib.sh"
e2e_setup "$1"
cd "$E2E_WORK" || exit 1
trace=$E2E_WORK/trace.txt
e2e_sim_start --link COM1 --trace "$trace"
full=$E2E_ROOT/full
mounted=0
trap '[ "$mounted" = 0 ] || umount -l "$full"; e2e_sim_end_all; e2e_cleanup' EXIT

# The faults, done in the working directory while the program runs.
fault_directory() { rm kq57.ovl && mkdir kq57.ovl; }
fault_dangling() { rm kq57.ovl && ln -s gone.ovl kq57.ovl; }
fault_swapped() { echo "someone else's file" >victim && mv kq57.ovl moved.ovl && ln -s victim kq57.ovl; }
fault_read_only() { chmod 444 kq57.ovl; }
fault_full() { dd if=/dev/zero of=filler bs=4k 2>/dev/null; [ "$(df --output=avail . | tail -n 1)" -eq 0 ]; }
# What is there afterwards, for the comparison: entries, their kinds, modes and contents.
listing() {
    local f
    for f in $(ls -A | grep -v -e '^trace.txt$' -e '^COM1$' -e '^filler$'); do
        printf '%s %s %s\n' "$f" "$(stat -c %F.%a "$f")" "$([ -f "$f" ] && md5sum <"$f")"
    done
}

# key fault code reason
while read -r key fault code reason; do
    what="$key with $fault"
    if [ "$fault" = full ]; then
        mkdir -p "$full"
        if ! mount -t tmpfs -o size=64k,mode=755 tmpfs "$full" 2>/dev/null; then
            echo "note: $what not tried, no tmpfs mount allowed here"
            continue
        fi
        mounted=1
        E2E_WORK=$full
        cd "$full" || exit 1
        ln -s "$E2E_SIM_DEV" COM1
    fi
    rm -rf kq57.ovl gone.ovl victim moved.ovl
    e2e_state_init
    e2e_start kq57
    e2e_wait_for "Esc: quit"
    "fault_$fault" || e2e_fail "$what: could not set up the fault"
    before=$(listing)
    writes_before=$(grep -c 'write word' "$trace")

    e2e_send "$key"
    e2e_wait_exit
    screen=$(e2e_tmux capture-pane -p -J -t "$E2E_SESSION" | sed 's/ *$//' | grep .)
    e2e_check "$what: exit status $E2E_STATUS" [ "$E2E_STATUS" -eq 1 ]
    e2e_check "$what: report '$screen'" [ "$(head -n 2 <<<"$screen")" = "$(printf 'File system error.\nError code: %s' "$code")" ]
    e2e_check "$what: why and what to do '$screen'" \
        [ "$(sed -n 3p <<<"$screen")" = "cannot save kq57.ovl in $E2E_WORK: ${reason//_/ }" ]
    e2e_check "$what: terminal restored" e2e_terminal_restored
    e2e_check "$what: the old file as it was, nothing added:
$(diff <(echo "$before") <(listing))" [ "$(listing)" = "$before" ]
    e2e_check "$what: no word written to the pager" [ "$(grep -c 'write word' "$trace")" = "$writes_before" ]

    if [ "$fault" = full ]; then
        e2e_tmux kill-session -t "$E2E_SESSION"
        E2E_SESSION=
        E2E_WORK=$E2E_ROOT/work
        cd "$E2E_WORK" || exit 1
        umount "$full" || umount -l "$full"
        mounted=0
    fi
done <<'EOF'
F1 directory 405 Is_a_directory:_put_a_state_file_made_by_'kq57-state_init'_in_its_place
F1 dangling 405 kq57.ovl_was_replaced_while_kq57_ran:_nothing_was_saved;_find_out_what_replaced_it,_and_start_kq57_again
F1 swapped 405 kq57.ovl_was_replaced_while_kq57_ran:_nothing_was_saved;_find_out_what_replaced_it,_and_start_kq57_again
F1 read_only 405 Permission_denied:_make_it_writable_for_you_(chmod_u+w)_and_start_kq57_again
F1 full 405 No_space_left_on_device:_free_some_disk_space_and_start_kq57_again;_kq57.ovl_is_unchanged
F3 directory 403 Is_a_directory:_put_a_state_file_made_by_'kq57-state_init'_in_its_place
F3 swapped 403 kq57.ovl_was_replaced_while_kq57_ran:_nothing_was_saved;_find_out_what_replaced_it,_and_start_kq57_again
F3 read_only 403 Permission_denied:_make_it_writable_for_you_(chmod_u+w)_and_start_kq57_again
EOF
e2e_check "the pager was opened for the F3 cases" [ "$(grep -c 'password 0000 accepted' "$trace")" -eq 3 ]
e2e_finish
