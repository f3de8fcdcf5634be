# The VM harness on top of the end-to-end one (tests/e2e/lib.sh): Debian's kernel in QEMU with
# kq57 in the guest, its console in the test's tmux, COM1 on an emulated 16550 (ttyS0, 8250
# driver) and on QEMU's emulated FTDI adapter (ttyUSB0, ftdi_sio), each against a kq57-sim on
# the host. QEMU traces what the guest's drivers ask the hardware for (waveform.py reads it).
#
#   vm_boot                      # VM_READY_TIME: the host's time when the guest was ready
#   vm_type "cd /work/ftdi && kq57"; e2e_wait_for "Esc: quit"; e2e_send F2 ...
#   vm_run "kq57-prog read"      # VM_STATUS, VM_OUTPUT (a file)
#   vm_wait_report TAG           # the guest's "report TAG" line, VM_REPORT its words
#   vm_qmp device_del '{"id": "ftdi"}'
VM_DIR=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$VM_DIR/../e2e/lib.sh"
VM_RUNS=0
# The adapter as it is plugged in at the start and after a device_del.
VM_FTDI_DEVICE='{"driver": "usb-serial", "id": "ftdi", "bus": "xhci.0", "chardev": "line1"}'

vm_boot() {
    local qemu
    qemu=$(command -v qemu-system-x86_64) ||
        e2e_fail "qemu-system-x86_64 is not installed: run scripts/deps.sh as root (package qemu-system-x86)"
    [ -x /bin/busybox ] || e2e_fail "busybox is not installed: run scripts/deps.sh as root (package busybox-static)"
    local kernel
    kernel=$("$VM_DIR/kernel.sh" "$E2E_BUILD/vm") || e2e_fail "Debian's kernel package is not available"
    "$VM_DIR/initramfs.sh" "$E2E_BUILD" "$kernel" "$E2E_ROOT/initrd.gz" || e2e_fail "initramfs"

    e2e_sim_start --trace "$E2E_ROOT/sim-16550.trace" --save "$E2E_ROOT/mem-16550.txt"
    VM_SIM_16550=$E2E_SIM_DEV
    e2e_sim_start --trace "$E2E_ROOT/sim-ftdi.trace" --save "$E2E_ROOT/mem-ftdi.txt"
    VM_SIM_FTDI=$E2E_SIM_DEV
    VM_REPORT_FILE=$E2E_ROOT/report.txt
    VM_TRACE=$E2E_ROOT/qemu.trace
    VM_QMP=$E2E_ROOT/qmp.sock
    VM_FTDI_BYTES=$E2E_ROOT/ftdi.bytes
    : >"$VM_REPORT_FILE"
    # TCG: this machine's /dev/kvm hangs the kernel. One processor keeps QEMU to one core. The
    # serial backend opens the simulator's pseudo-terminal and passes the guest's line
    # settings on to it. ttyS1 is the kernel's console, silenced once init runs.
    local args=(-accel tcg -smp 1 -m 256 -nodefaults -no-user-config -display none -no-reboot
        -kernel "$(ls "$kernel"/boot/vmlinuz-*)" -initrd "$E2E_ROOT/initrd.gz"
        -append "console=ttyS1 panic=-1"
        -chardev "serial,id=line0,path=$VM_SIM_16550" -serial chardev:line0
        -chardev "file,id=log,path=$E2E_ROOT/console.log" -serial chardev:log
        -device virtio-serial-pci
        -chardev stdio,id=term,signal=off -device virtconsole,chardev=term
        -chardev "file,id=report,path=$VM_REPORT_FILE" -device virtserialport,chardev=report,name=report
        -device qemu-xhci,id=xhci
        -chardev "serial,id=line1,path=$VM_SIM_FTDI,logfile=$VM_FTDI_BYTES"
        -device usb-serial,id=ftdi,bus=xhci.0,chardev=line1
        -qmp "unix:$VM_QMP,server=on,wait=off"
        -msg timestamp=on -D "$VM_TRACE"
        -trace 'serial_*' -trace 'usb_serial_*' -trace usb_xhci_xfer_start -trace usb_xhci_xfer_success)
    VM_BOOT_START=$SECONDS
    e2e_start "$qemu" "${args[@]}"
    E2E_TIMEOUT=120 vm_wait_report ready
    VM_READY_TIME=$EPOCHREALTIME # QEMU's trace has the host's time
    VM_BOOT_SECONDS=$((SECONDS - VM_BOOT_START))
}

vm_reported() { grep -q "^@$1\( \|$\)" "$VM_REPORT_FILE"; }
# vm_wait_report TAG: VM_REPORT gets the words after the tag.
vm_wait_report() {
    e2e_wait_until "the guest's report \"$1\"" vm_reported "$1"
    VM_REPORT=$(grep "^@$1\( \|$\)" "$VM_REPORT_FILE" | tail -n 1 | cut -s -d ' ' -f 2-)
}

# vm_type COMMAND: types a command line into the guest's shell.
vm_type() {
    e2e_type "$1"
    e2e_send Enter
}

# vm_run COMMAND: runs a command line in the guest's shell (in the current directory) and
# waits for it. VM_STATUS: its exit status; VM_OUTPUT: a host file with its output.
vm_run() {
    VM_RUNS=$((VM_RUNS + 1))
    local tag=run$VM_RUNS
    vm_type "clear; ($1) >/tmp/$tag 2>&1; report $tag \$? /tmp/$tag"
    vm_wait_report "$tag"
    VM_STATUS=$VM_REPORT
    VM_OUTPUT=$E2E_ROOT/$tag.out
    sed -n "s/^$tag| //p" "$VM_REPORT_FILE" >"$VM_OUTPUT"
}

vm_qmp() { python3 "$VM_DIR/qmp.py" "$VM_QMP" "$@" >>"$E2E_ROOT/qmp.log"; }

# CPU time of QEMU so far, in ms: a guest that spins keeps its one processor busy.
vm_cpu_ms() { echo $(($(e2e_cpu_nanos) / 1000000)); }

# vm_keep_run NAME: what the last run left, for a look after the test: the traces, the
# reports, the memories.
vm_keep_run() {
    local keep=$E2E_BUILD/vm/last-run-$1
    rm -rf "$keep" && mkdir -p "$keep" && cp "$E2E_ROOT"/*.{trace,txt,log,bytes} "$keep/" 2>/dev/null
    echo "the run's traces are in $keep"
}
