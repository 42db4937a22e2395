#!/usr/bin/env bash
# The 32-bit Windows programs, run: this machine's kernel runs no 32-bit code, so 32-bit
# Wine runs in an emulated 32-bit PC (QEMU, no KVM) that boots Debian 12 for i386.
#
#   scripts/windows-x86-vm.sh              make the machine's image if missing, build the
#                                          32-bit programs and their tests, run them there
#   scripts/windows-x86-vm.sh --if-cached  the same, but only when the image and the 32-bit
#                                          Qt are already at hand; else one line says why not
#   scripts/windows-x86-vm.sh --image      make the image only; the last line is its folder
#
# The image is made once, into ${XDG_CACHE_HOME:-~/.cache}/brindice/debian12-i386-<key>/,
# keyed on everything that goes into it (the packages of scripts/vm-x86/guest-packages.txt,
# the machine's first process scripts/vm-x86/init, the preparation scripts/vm-x86/prepare.sh
# and the steps below). debootstrap fetches and unpacks Debian here, from the mirror of this
# machine's own apt sources (scripts/debian-mirror.sh; BRINDICE_DEBIAN_MIRROR names another,
# and neither is in the key: the release's signature vouches for what comes); its second stage, the
# locales and a Wine prefix to copy are made inside the machine on its first boot (35 to 40
# minutes on 2 cores). The image is built beside the cache and moved in only when whole.
# Each run boots it with a throwaway overlay (-snapshot), so no run changes it.
#
# A run shares two folders with the machine (9p): the checkout, mounted at the same path
# there so that the build's own paths hold, and a job folder that carries the job in and the
# results out. The machine runs CTest on build-windows-qt-x86: each test program whole, the
# window tests scaled and in code page 1251, and the Wine end-to-end runs of brindice.exe and
# setup.exe. BRINDICE_VM_TIMEOUT (seconds, default 1800) bounds a run.
#
# The processor is QEMU's "max" without two features that QEMU 7.2 emulates wrongly: SMAP,
# which makes every Wine process oops, and AVX2, whose masked loads (vpmaskmovd) fault on
# elements that the mask leaves out where they cross into an unmapped page, as the processor
# never does: Qt's AVX2 blending then crashed the programs. Qt takes its SSE4 paths instead;
# the 64-bit lane runs its AVX2 paths on the real processor.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
repo=$(cd "$here/.." && pwd)

mode=run
case "${1:-}" in
  "") ;;
  --if-cached) mode=if-cached ;;
  --image) mode=image ;;
  *) echo "usage: $0 [--if-cached|--image]" >&2; exit 2 ;;
esac

suite=bookworm
cache=${XDG_CACHE_HOME:-$HOME/.cache}/brindice

# make_root ROOT: debootstrap's first stage, on this machine: the packages fetched, checked
# against the release's signature and unpacked, not yet configured.
make_root() {
  local root=$1 packages
  packages=$(sed -e 's/#.*//' -e 's/[[:space:]]//g' "$here/vm-x86/guest-packages.txt" | grep -v '^$' | paste -sd,)
  mkdir -p "$cache/debian12-i386-debs"
  debootstrap --foreign --arch=i386 --variant=minbase --include="$packages" \
    --cache-dir="$cache/debian12-i386-debs" \
    --keyring=/usr/share/keyrings/debian-archive-keyring.gpg "$suite" "$root" "$mirror"
}

# fetch_kernel ROOT DIR: the Debian kernel for i686 and a static busybox, fetched by the
# checksums of the Packages list that debootstrap verified, unpacked into DIR. They stay out
# of the machine's own system, which needs neither.
fetch_kernel() {
  local root=$1 dir=$2
  python3 - "$root" "$dir" "$mirror" <<'PY'
import glob, hashlib, os, subprocess, sys, urllib.request
root, out, mirror = sys.argv[1:4]
lists = glob.glob(os.path.join(root, "var/lib/apt/lists/*_main_binary-i386_Packages"))
if len(lists) != 1:
    sys.exit(f"debootstrap's list of i386 packages is missing under {root}")
stanzas = {}
for block in open(lists[0], encoding="utf-8").read().split("\n\n"):
    fields = dict(line.split(": ", 1) for line in block.splitlines() if ": " in line and not line.startswith(" "))
    if "Package" in fields:
        stanzas[fields["Package"]] = fields
kernel = stanzas["linux-image-686"]["Depends"].split(",")[0].split()[0]
os.makedirs(out, exist_ok=True)
for name in (kernel, "busybox-static"):
    fields = stanzas[name]
    data = urllib.request.urlopen(f"{mirror}/{fields['Filename']}", timeout=120).read()
    if hashlib.sha256(data).hexdigest() != fields["SHA256"]:
        sys.exit(f"{name}: the download does not match the checksum of the signed list")
    deb = os.path.join(out, f"{name}.deb")
    with open(deb, "wb") as f:
        f.write(data)
    subprocess.run(["dpkg-deb", "-x", deb, out], check=True)
    os.remove(deb)
PY
}

# make_initrd UNPACKED FILE: the initial RAM disk: busybox, scripts/vm-x86/init, and the
# drivers for the virtio disk, ext4 (and the checksum that it loads by name) and 9p, with
# what they depend on, in loading order (read from each module's own "depends=" field).
make_initrd() {
  local unpacked=$1 file=$2 tree
  tree=$(mktemp -d)
  mkdir -p "$tree/bin" "$tree/modules"
  cp "$unpacked/bin/busybox" "$tree/bin/busybox"
  install -m 755 "$here/vm-x86/init" "$tree/init"
  python3 - "$unpacked" "$tree/modules" virtio_pci virtio_blk crc32c_generic ext4 9pnet_virtio 9p <<'PY'
import glob, os, re, shutil, sys
unpacked, out, wanted = sys.argv[1], sys.argv[2], sys.argv[3:]
paths = {}
for path in glob.glob(os.path.join(unpacked, "lib/modules/*/kernel/**/*.ko"), recursive=True):
    paths[os.path.basename(path)[:-3].replace("-", "_")] = path
order, seen = [], set()
def visit(name):
    name = name.replace("-", "_")
    if name in seen:
        return
    seen.add(name)
    if name not in paths:
        return  # built into the kernel
    info = open(paths[name], "rb").read()
    found = re.search(rb"\x00depends=([^\x00]*)\x00", info)
    for dep in (found.group(1).decode().split(",") if found and found.group(1) else []):
        visit(dep)
    order.append(name)
for name in wanted:
    visit(name)
for name in order:
    shutil.copy(paths[name], os.path.join(out, os.path.basename(paths[name])))
with open(os.path.join(out, "order"), "w") as f:
    f.write("\n".join(os.path.basename(paths[n]) for n in order) + "\n")
PY
  (cd "$tree" && find . | LC_ALL=C sort | cpio -o -H newc --quiet) | gzip -9 >"$file"
  rm -rf "$tree"
}

# boot IMAGE_DIR JOB_DIR [--keep]: boots the machine on the image, with JOB_DIR shared as
# "job" and, named in JOB_DIR/source-path, the checkout as "source". Without --keep its
# disk writes are thrown away. Ends when the machine powers itself off.
boot() {
  local image=$1 job=$2 snapshot=on shares=()
  [ "${3:-}" = --keep ] && snapshot=off
  if [ -s "$job/source-path" ]; then
    shares=(-fsdev "local,id=source,path=$(cat "$job/source-path"),security_model=none"
            -device virtio-9p-pci,fsdev=source,mount_tag=source)
  fi
  timeout "${BRINDICE_VM_TIMEOUT:-1800}" qemu-system-i386 \
    -machine pc -cpu max,-smap,-avx2,-vaes,-vpclmulqdq -accel tcg,thread=multi -smp 2 -m 2048 \
    -kernel "$image/vmlinuz" -initrd "$image/initrd.img" \
    -append "console=ttyS0 panic=-1 quiet" \
    -drive "file=$image/root.img,format=raw,if=virtio,snapshot=$snapshot" \
    -fsdev "local,id=job,path=$job,security_model=none" \
    -device virtio-9p-pci,fsdev=job,mount_tag=job \
    "${shares[@]}" \
    -nic none -display none -monitor none -serial "file:$job/console.log" -no-reboot \
    || { echo "error: the emulated machine did not power off within ${BRINDICE_VM_TIMEOUT:-1800} s" \
              "(its console: $job/console.log)" >&2; return 1; }
  [ -s "$job/status" ] || { echo "error: the machine's job did not finish (its console: $job/console.log)" >&2; return 1; }
}

# build_image DIR: the whole image, made beside DIR and moved there when complete.
build_image() {
  local dir=$1 work=$1.partial
  # The mirror of this machine's own apt sources (or BRINDICE_DEBIAN_MIRROR); the release's
  # signature, not the mirror, vouches for what comes from it, so it is not in the key.
  . "$here/debian-mirror.sh"
  mirror=${BRINDICE_DEBIAN_MIRROR:-}
  [ -n "$mirror" ] || mirror=$(debian_mirror "$suite") || return 1
  echo "Fetching Debian $suite for i386 from $mirror"
  rm -rf "$work"
  mkdir -p "$work/job"
  echo "Making the emulated 32-bit machine's image in $dir (35 to 40 minutes)"
  make_root "$work/root"
  fetch_kernel "$work/root" "$work/kernel"
  cp "$work"/kernel/boot/vmlinuz-* "$work/vmlinuz"
  make_initrd "$work/kernel" "$work/initrd.img"
  mkdir -p "$work/root/mnt/job"
  mke2fs -q -t ext4 -L brindice -d "$work/root" "$work/root.img" 6G
  rm -rf "$work/root" "$work/kernel"
  cp "$here/vm-x86/prepare.sh" "$work/job/job.sh"
  BRINDICE_VM_TIMEOUT=${BRINDICE_VM_IMAGE_TIMEOUT:-5400} boot "$work" "$work/job" --keep
  if [ "$(cat "$work/job/status")" != 0 ]; then
    echo "error: preparing the machine failed; the end of its log:" >&2
    tail -n 30 "$work/job/job.log" >&2
    return 1
  fi
  [ -s "$work/job/manifest.txt" ] || { echo "error: preparing the machine wrote no manifest.txt" >&2; return 1; }
  mv "$work/job/job.log" "$work/prepare.log"
  mv "$work/job/manifest.txt" "$work/manifest.txt"
  rm -rf "$work/job"
  mv "$work" "$dir"
}

image_key() {
  { cat "$here/vm-x86/guest-packages.txt" "$here/vm-x86/init" "$here/vm-x86/prepare.sh"
    echo "$suite"
    declare -f make_root fetch_kernel make_initrd build_image; } | sha256sum | cut -c1-12
}

if [ "$mode" != if-cached ]; then
  "$here/install-deps.sh" vm-x86
fi
image=$cache/debian12-i386-$(image_key)
case "$mode" in
  image)
    if [ ! -s "$image/root.img" ]; then build_image "$image"; fi
    echo "$image"
    exit 0
    ;;
  if-cached)
    if [ ! -s "$image/root.img" ]; then
      echo "Skipped the 32-bit programs in the emulated machine: its image is not in the cache" \
           "(scripts/windows-x86-vm.sh --image makes it once, in 35 to 40 minutes)."
      exit 0
    fi
    if ! qt_x86=$("$here/build-qt-windows.sh" --no-build x86); then
      echo "Skipped the 32-bit programs in the emulated machine: no cached or prebuilt 32-bit Qt" \
           "for Windows (scripts/build-qt-windows.sh x86 builds it)."
      exit 0
    fi
    "$here/install-deps.sh" vm-x86
    ;;
  run)
    if [ ! -s "$image/root.img" ]; then build_image "$image"; fi
    qt_x86=$("$here/build-qt-windows.sh" x86)
    ;;
esac

# Which packages, at which versions, the machine runs: one line in every run's log.
manifest=$image/manifest.txt
if [ -s "$manifest" ]; then
  echo "The emulated machine's packages: $manifest sha256 $(sha256sum <"$manifest" | cut -d' ' -f1)"
else
  echo "The emulated machine's packages: $image has no manifest.txt (made before images kept one)"
fi

started=$(date +%s)
cd "$repo"
export BRINDICE_QT_X86=$(tail -n1 <<<"$qt_x86")
cmake --preset windows-qt-x86
nice -n 5 cmake --build --preset windows-qt-x86 --parallel 2
gcc -m32 -O2 -Wall -Wextra -Werror -shared -fPIC -o build-windows-qt-x86/frozen_clock.so \
  testing/windows/frozen_clock.c -ldl
# The serif faces that the end-to-end runs put into their prefixes, which the machine lacks.
mkdir -p build-windows-qt-x86/liberation
cp /usr/share/fonts/truetype/liberation/LiberationSerif-*.ttf build-windows-qt-x86/liberation/

job=$(mktemp -d)
trap 'rm -rf "$job"' EXIT
echo "$repo" >"$job/source-path"
cp "$here/vm-x86/test.sh" "$job/job.sh"
echo "Running the 32-bit programs' tests in the emulated machine"
booted=0
boot "$image" "$job" || booted=$?
# What the machine's job printed, also when it did not finish: it says where it stopped.
cat "$job/job.log" 2>/dev/null || true
status=$(cat "$job/status" 2>/dev/null || echo none)
seconds=$(( $(date +%s) - started ))
if [ "$booted" != 0 ] || [ "$status" != 0 ]; then
  if [ "$booted" != 0 ]; then
    echo "The end of the machine's console:" >&2
    tail -n 20 "$job/console.log" >&2 || true
  fi
  if [ -s "$manifest" ]; then
    echo "The emulated machine's packages ($manifest):" >&2
    cat "$manifest" >&2
  fi
  echo "The 32-bit programs' tests in the emulated machine failed (after $((seconds / 60)) min $((seconds % 60)) s)" >&2
  exit 1
fi
echo "The 32-bit programs' tests in the emulated machine: passed in $((seconds / 60)) min $((seconds % 60)) s"
