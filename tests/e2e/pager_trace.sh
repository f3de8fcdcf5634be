# What kq57-sim's trace and memory file say about a session, and the port's settings, for the
# tests that send signals during a write. Source after lib.sh; the simulator runs with
# --trace "$PAGER_TRACE" --save "$PAGER_MEMORY" (relative to the working directory).
PAGER_TRACE=${PAGER_TRACE:-sim.txt}
PAGER_MEMORY=${PAGER_MEMORY:-mem.txt}

# The next line of the trace, where a session begun now starts.
pager_mark() { echo $(($(wc -l <"$PAGER_TRACE") + 1)); }
# How many lines from trace line $1 on match $2.
pager_count_since() { tail -n +"$1" "$PAGER_TRACE" | grep -c "$2"; }
pager_count_at_least() { [ "$(pager_count_since "$1" "$3")" -ge "$2" ]; }
# The pager's last event since trace line $1.
pager_last_event() {
    tail -n +"$1" "$PAGER_TRACE" | grep -oE 'handshake|(read|write) word [0-9]+|end of session' |
        tail -n 1
}
# The session from trace line $1 on wrote all 34 words, read them all back after the last
# one (word 58) and sent the end byte last; the failures are noted with $2 in front.
pager_complete_write() {
    local start=$1 what=$2
    e2e_check "$what: all 34 words written, $(pager_count_since "$start" "write word")" \
        [ "$(pager_count_since "$start" "write word")" -eq 34 ]
    e2e_check "$what: verified (34 read-back reads after the writes)" \
        [ "$(tail -n +"$start" "$PAGER_TRACE" | sed -n '/write word 58/,$p' | grep -c "read word")" -eq 34 ]
    e2e_check "$what: the end byte last: $(pager_last_event "$start")" \
        [ "$(pager_last_event "$start")" = "end of session" ]
}
# The words of the memory file as one line, and a text as such words ("4845 4C44 ...").
pager_memory_words() { sed 's/#.*//' "$PAGER_MEMORY" | tr -s ' \n' '  '; }
pager_text_words() { printf '%s' "$1" | od -An -tx1 | tr -d ' \n' | sed 's/\(....\)/\1 /g' | tr a-f A-F; }
pager_holds_text() { pager_memory_words | grep -q "$(pager_text_words "$1")"; }

port_modes() { stty -F "$E2E_SIM_DEV" -g; }
# Settings that neither program would leave behind, so that a port not given back shows.
fresh_port() { stty -F "$E2E_SIM_DEV" sane 9600 && port_modes; }
