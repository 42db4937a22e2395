# Run in the emulated 32-bit machine by scripts/windows-x86-vm.sh, as the job of a boot: every
# test of the 32-bit build (build-windows-qt-x86 of the checkout, which the host shares at its
# own path) under 32-bit Wine, with its output in this job's log.
# The build is copied onto the machine's own disk and put in the shared one's place: Wine maps
# the programs into memory, and from the shared folder (9p) those mappings came out wrong,
# every program faulting at its first instruction. So the tests' prefixes and files stay
# there too, and nothing they write reaches the host's build folder.
set -euo pipefail
cd "$(cat /mnt/job/source-path)"
build=build-windows-qt-x86
mkdir -p /var/tmp/build
tar -C "$build" --exclude='./wineprefix*' --exclude=./Testing -cf - . | tar -C /var/tmp/build -xf -
mount --bind /var/tmp/build "$build"
export BRINDICE_WINEPREFIX_TEMPLATE=/opt/brindice/wineprefix
export BRINDICE_WINEPREFIX=/tmp/wineprefix
export TZ=UTC
# The end-to-end runs' frozen clock for 32-bit Wine, and longer pauses after each input: the
# programs run here 5 to 13 times slower than on the host.
export BRINDICE_FROZEN_CLOCK_LIB=$PWD/$build/frozen_clock.so
export BRINDICE_WINE_SETTLE=4
export BRINDICE_LIBERATION_DIR=$PWD/$build/liberation
echo "Machine: $(uname -m), $(nproc) processors, Wine $(/usr/lib/wine/wine --version)"
"$build/wine.sh" start
trap '"$build/wine.sh" stop' EXIT
# The test programs two at a time; the end-to-end runs, which own the display and the input,
# alone (RUN_SERIAL). The end-to-end runs at 150 % and in other code pages take four minutes
# each here and test nothing that differs in 32 bits from the 64-bit lane, which runs them; the
# window tests do run here scaled and in code page 1251. A test that runs out of time is run
# once more, and both tries stay in the log: a window test program hung here once in four runs,
# before wine.sh start waited for its resident program to come up.
ctest --test-dir "$build" --output-on-failure -j2 -E '_150$|^setup_wine_code_pages$' \
  --repeat after-timeout:2
