#!/bin/bash
# The guest's initramfs: busybox, the kq57 programs with the shared libraries they load, the
# terminal description the host's tmux gives them, the modules for the virtio console and the
# USB adapter, and the guest's init.
# Usage: initramfs.sh BUILD_DIR KERNEL_TREE OUTPUT
set -euo pipefail
build=$1 kernel=$2 out=$3
here=$(cd "$(dirname "$0")" && pwd)
root=$(mktemp -d /tmp/kq57-initramfs-XXXXXX)
trap 'rm -rf "$root"' EXIT

mkdir -p "$root"/{bin,dev,proc,sys,tmp,work,lib/modules,lib/terminfo/t}
cp /bin/busybox "$root/bin/"
cp "$here/init" "$root/init"
cp "$here/report" "$root/bin/report"
for p in kq57 kq57-prog kq57-state; do
    cp "$build/$p" "$root/bin/"
    for lib in $(ldd "$build/$p" | grep -o '/[^ ]*'); do
        mkdir -p "$root$(dirname "$lib")"
        cp -L "$lib" "$root$lib"
    done
done
cp /lib/terminfo/t/tmux-256color "$root/lib/terminfo/t/"

# In load order: each needs the ones before it (there is no modules.dep in the package).
modules=(drivers/virtio/virtio_ring drivers/virtio/virtio drivers/virtio/virtio_pci_legacy_dev
    drivers/virtio/virtio_pci_modern_dev drivers/virtio/virtio_pci drivers/char/virtio_console
    drivers/usb/common/usb-common drivers/usb/core/usbcore drivers/usb/host/xhci-hcd
    drivers/usb/host/xhci-pci drivers/usb/serial/usbserial drivers/usb/serial/ftdi_sio)
for m in "${modules[@]}"; do
    ko=$(ls "$kernel"/lib/modules/*/kernel/"$m".ko*)
    case $ko in
    *.xz) xz -dc "$ko" >"$root/lib/modules/$(basename "$m").ko" ;; # busybox insmod takes plain ones
    *) cp "$ko" "$root/lib/modules/" ;;
    esac
    echo "$(basename "$m")" >>"$root/lib/modules/order"
done
(cd "$root" && find . | busybox cpio -o -H newc 2>/dev/null) | gzip -1 >"$out"
