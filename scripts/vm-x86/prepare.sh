# Run once in the emulated machine when its image is made (scripts/windows-x86-vm.sh), as the
# job of its first boot: debootstrap's second stage, the locales of the code pages that the
# tests take, and a Wine prefix to copy, since making one there takes minutes. Last, the
# manifest: every package installed, at its exact version, which the runs name and a failed
# run prints (the mirror moves on, so a later image of the same key may hold other versions).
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
dpkg-query -W -f='${Package} ${Version} ${Architecture}\n' >/mnt/job/manifest.txt
