#!/usr/bin/env bash
# The receiver's udev rule run by udev itself (udevadm test) on fake USB serial
# devices, in a mount namespace where a scratch tree stands in for /sys and
# scratch folders for /dev, /run and the rules folders (so only this rule
# runs). Each receiver's names, by serial number and USB path, and none for
# another bridge; udev has nothing to say about the rule's text.
# Usage: check-udev-rule.sh RULE_FILE
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
rule="$1"

skip() {
  echo "skipped: $*"
  exit 77
}
command -v udevadm >/dev/null || skip "udevadm is not installed (Debian package udev)"
((EUID == 0)) || skip "a private /sys needs root"
unshare -m mount -t tmpfs none /mnt 2>/dev/null || skip "no mount namespace here (unshare -m)"

# The sysfs of one USB controller with a bridge on each port, as the kernel
# lays it out: device folders with uevent files, subsystem and driver links.
sys="$scratch/sys"
device() { # DIR SUBSYSTEM DRIVER UEVENT
  mkdir -p "$sys/$1" "$sys/$2"
  printf '%b' "$4" >"$sys/$1/uevent"
  ln -sr "$sys/$2" "$sys/$1/subsystem"
  if [[ -n "$3" ]]; then
    mkdir -p "$sys/$2/drivers/$3"
    ln -sr "$sys/$2/drivers/$3" "$sys/$1/driver"
  fi
}
attr() { printf '%s\n' "$3" >"$sys/$1/$2"; }
pci=devices/pci0000:00/0000:00:14.0
device $pci bus/pci xhci_hcd 'DRIVER=xhci_hcd\nPCI_SLOT_NAME=0000:00:14.0\n'
device $pci/usb1 bus/usb usb 'DEVTYPE=usb_device\nDRIVER=usb\n'
attr $pci/usb1 serial 0000:00:14.0 # a root hub has a serial number: the controller's address
mkdir -p "$sys/class/tty"
bridge() { # PORT DRIVER SERIAL ("-": none); the tty is ttyUSB<PORT>
  local usb=$pci/usb1/1-$1 tty=ttyUSB$1
  device $usb bus/usb usb 'DEVTYPE=usb_device\nDRIVER=usb\n'
  attr $usb idVendor 10c4
  attr $usb idProduct ea60
  attr $usb product "USB to UART Bridge"
  [[ "$3" == - ]] || attr $usb serial "$3"
  device $usb/1-$1:1.0 bus/usb "$2" "DEVTYPE=usb_interface\nDRIVER=$2\n"
  attr $usb/1-$1:1.0 bInterfaceClass ff
  device $usb/1-$1:1.0/$tty bus/usb-serial "$2" "DRIVER=$2\n"
  device $usb/1-$1:1.0/$tty/tty/$tty class/tty "" "MAJOR=188\nMINOR=$1\nDEVNAME=$tty\n"
  ln -sr "$sys/$usb/1-$1:1.0/$tty/tty/$tty" "$sys/class/tty/$tty"
}

# port|driver|serial|the tty's links under /dev, sorted
cases='1|cp210x|0001|quenvo-meter quenvo-meter-0001 quenvo-meter-pci-0000:00:14.0-usb-0:1:1.0
2|cp210x|-|quenvo-meter quenvo-meter-pci-0000:00:14.0-usb-0:2:1.0
3|cp210x|A1 B2|quenvo-meter quenvo-meter-A1_B2 quenvo-meter-pci-0000:00:14.0-usb-0:3:1.0
4|cp210x|AB+12|quenvo-meter quenvo-meter-pci-0000:00:14.0-usb-0:4:1.0
5|cp210x|../../x|quenvo-meter quenvo-meter-.._.._x quenvo-meter-pci-0000:00:14.0-usb-0:5:1.0
6|cp210x|Zähler|quenvo-meter quenvo-meter-pci-0000:00:14.0-usb-0:6:1.0
7|ftdi_sio|0001|'
while IFS='|' read -r port driver serial _; do
  bridge "$port" "$driver" "$serial"
done <<<"$cases"

# udevadm test on each tty, with only the rule in udev's folders.
unshare -m bash -c '
  sys="$1" rule="$2" out="$3"
  shift 3
  mount --bind "$sys" /sys && mount -t tmpfs none /dev && mount -t tmpfs none /run || exit 1
  for dir in /etc/udev/rules.d /usr/lib/udev/rules.d /lib/udev/rules.d /usr/local/lib/udev/rules.d; do
    [[ -d "$dir" && ! -L "$dir" ]] && mount -t tmpfs none "$dir"
  done
  cp "$rule" /etc/udev/rules.d/
  for port in "$@"; do
    SYSTEMD_DEVICE_VERIFY_SYSFS=0 udevadm test --action=add "/sys/class/tty/ttyUSB$port" >"$out/$port.out" 2>"$out/$port.log"
    stat -c "%G %a" /dev/ttyUSB$port >"$out/$port.node" 2>/dev/null || true
  done' _ "$sys" "$rule" "$scratch" $(cut -d'|' -f1 <<<"$cases") || fail "udevadm test could not run"

name="$(basename "$rule")"
while IFS='|' read -r port driver serial want; do
  got="$(sed -n 's/^DEVLINKS=//p' "$scratch/$port.out" | tr ' ' '\n' | sed 's|^/dev/||' | LC_ALL=C sort | paste -sd ' ')"
  [[ "$got" == "$want" ]] || fail "a $driver bridge with serial number '$serial': links '$got', not '$want'"
  for link in $got; do
    [[ "$link" =~ ^[A-Za-z0-9:_.-]+$ ]] || fail "/dev/$link cannot name a service (quenvo-log@$link.service)"
  done
  if [[ -n "$want" ]]; then
    [[ "$(grep -c "$name:[0-9]* \(GROUP\|MODE\)" "$scratch/$port.log")" == 2 ]] ||
      fail "ttyUSB$port gets no group and mode from the rule"
  fi
done <<<"$cases"
# udev's complaints about the rule's text, made as it reads the rules, come
# before any device's name.
grep -E "^[^ ]*$name:[0-9]+" "$scratch/1.log" && fail "udev has something to say about $name"

finish
