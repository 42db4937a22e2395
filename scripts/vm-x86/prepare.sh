# Run once in the emulated machine when its image is made (scripts/windows-x86-vm.sh), as the
# job of its first boot: debootstrap's second stage, the locales of the code pages that the
# tests take, and a Wine prefix to copy, since making one there takes minutes.
set -euxo pipefail
/debootstrap/debootstrap --second-stage
# debootstrap unmounts /proc when it is done; Wine finds itself through it.
mountpoint -q /proc || mount -t proc proc /proc
printf '%s UTF-8\n' de_DE.UTF-8 ru_RU.UTF-8 >>/etc/locale.gen
locale-gen
export WINEPREFIX=/opt/brindice/wineprefix WINEDEBUG=-all WINEDLLOVERRIDES='winedbg.exe=d;mscoree,mshtml='
mkdir -p "$WINEPREFIX"
/usr/lib/wine/wine wineboot -i
/usr/lib/wine/wineserver32 -w
apt-get clean
rm -rf /var/lib/apt/lists/* /var/cache/apt/*.bin /tmp/* /root/.cache
