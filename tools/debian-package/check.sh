#!/usr/bin/env bash
# The Debian package as a user meets it: made from BUILD with cpack, installed
# with `apt-get install ./velmora_*.deb`, run (`velmora --help`, the app and
# the browser in a virtual display, each until its window shows), and
# removed, leaving nothing behind. Skipped (77) without root or apt.
#   check.sh BUILD_DIR WORK_DIR
set -euo pipefail
build=$1 work=$2
if [[ $(id -u) -ne 0 ]] || ! command -v apt-get >/dev/null; then
  echo "skipped: installing a package needs root and apt"
  exit 77
fi
# One run at a time on this machine: another one's install or removal would
# pull the package from under this one.
exec 9>/var/lock/velmora-package-test.lock
flock -w 800 9 || { echo "FAILED: another package test holds the lock" >&2; exit 1; }
rm -rf "$work"
mkdir -p "$work"
fail() { echo "FAILED: $*" >&2; exit 1; }

cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work" >"$work/cpack.log" 2>&1 || { cat "$work/cpack.log"; fail cpack; }
debs=("$work"/velmora_*.deb)
[[ -f ${debs[0]} ]] || fail "no velmora_*.deb in $work"
deb=${debs[0]}
echo "built $(basename "$deb") ($(du -h "$deb" | cut -f1))"

# What it holds and needs: the programs and their files, no development files.
dpkg-deb -c "$deb" | awk '{print $6}' >"$work/contents"
for file in ./usr/bin/velmora-app ./usr/bin/velmora ./usr/bin/velmora-filter-compiler \
    ./usr/share/applications/org.velmora.Velmora.desktop ./usr/share/applications/org.velmora.Velmora.Browser.desktop \
    ./usr/share/metainfo/org.velmora.Velmora.metainfo.xml ./usr/share/glib-2.0/schemas/org.velmora.Velmora.gschema.xml \
    ./usr/share/icons/hicolor/scalable/apps/org.velmora.Velmora.svg ./usr/share/icons/hicolor/scalable/apps/org.velmora.Velmora.Browser.svg \
    ./usr/share/locale/en/LC_MESSAGES/velmora.mo ./usr/share/locale/de/LC_MESSAGES/velmora.mo ./usr/share/locale/ar/LC_MESSAGES/velmora.mo \
    ./usr/share/doc/velmora/copyright ./usr/lib/systemd/user/velmora-update.service; do
  grep -qxF "$file" "$work/contents" || fail "the package lacks $file"
done
if grep -E '^\./usr/(include|lib/cmake|lib/pkgconfig)/|\.a$' "$work/contents"; then fail "the package holds development files"; fi
depends=$(dpkg-deb -f "$deb" Depends)
for library in libgtk-4-1 libadwaita-1-0 libwebkitgtk-6.0-4; do
  [[ $depends == *"$library"* ]] || fail "Depends lacks $library: $depends"
done

apt_get() { DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=300 -y -qq "$@"; }
remove() { apt_get purge velmora >/dev/null 2>&1 || true; }
trap remove EXIT
apt_get install "$deb" >"$work/apt.log" 2>&1 || { cat "$work/apt.log"; fail "apt-get install"; }
[[ $(dpkg-query -W -f='${Status}' velmora) == "install ok installed" ]] || fail "dpkg does not list velmora as installed"
grep -q '^ExecStart=/usr/bin/velmora update --due$' /usr/lib/systemd/user/velmora-update.service || fail "the timer's service names another velmora"

/usr/bin/velmora --help | grep -q "Usage" || fail "velmora --help"
desktop-file-validate /usr/share/applications/org.velmora.Velmora.desktop /usr/share/applications/org.velmora.Velmora.Browser.desktop
appstreamcli validate --pedantic --no-net /usr/share/metainfo/org.velmora.Velmora.metainfo.xml >/dev/null || fail "appstreamcli validate"
env -u GSETTINGS_SCHEMA_DIR gsettings list-keys org.velmora.Velmora | grep -q user-defaults || fail "the settings schema is not compiled"

# The app and the browser start as a user starts them: a fresh home, a
# session bus and a display of their own, until a window with their title
# shows (or 60 seconds pass).
shows_window() {
  local name=$1 title=$2; shift 2
  local home="$work/home-$name"
  mkdir -p "$home"
  HOME=$home XDG_CONFIG_HOME=$home/.config XDG_DATA_HOME=$home/.local/share XDG_CACHE_HOME=$home/.cache \
    WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS=1 GSETTINGS_BACKEND=memory \
    dbus-run-session -- xvfb-run -a -s "-screen 0 1280x1024x24" bash -c '
      title=$1; shift
      "$@" >"$HOME/run.log" 2>&1 &
      program=$!
      for _ in $(seq 120); do
        if xwininfo -root -tree 2>/dev/null | grep -qF "\"$title\""; then
          # A table the program should have opened (gettext maps it).
          # (The screens are made just after the window shows.)
          mapped=0
          if [[ -n ${EXPECT_MAPPED:-} ]]; then
            mapped=1
            for _ in $(seq 20); do
              grep -qF "$EXPECT_MAPPED" "/proc/$program/maps" && { mapped=0; break; }
              sleep 0.5
            done
          fi
          [[ $mapped == 0 ]] || { echo "$EXPECT_MAPPED is not open:"; grep -F velmora "/proc/$program/maps"; }
          kill "$program"; wait "$program" 2>/dev/null; exit $mapped
        fi
        kill -0 "$program" 2>/dev/null || { echo "exited before its window showed:"; cat "$HOME/run.log"; exit 1; }
        sleep 0.5
      done
      echo "no window \"$title\" after 60 s:"; cat "$HOME/run.log"; kill "$program"; exit 1' shows "$title" "$@"
}
shows_window app "Velmora" /usr/bin/velmora-app || fail "the app did not open"
# In German, from the installed table.
LANGUAGE=de LANG=C.UTF-8 EXPECT_MAPPED=/usr/share/locale/de/LC_MESSAGES/velmora.mo \
  shows_window app-de "Velmora" /usr/bin/velmora-app || fail "the app did not open in German"
shows_window browser "Velmora" /usr/bin/velmora browse about:blank || fail "the browser did not open"
echo "installed, ran velmora --help, the app (in English and German) and the browser"

remove
trap - EXIT
dpkg-query -W velmora 2>/dev/null | grep -q . && [[ $(dpkg-query -W -f='${Status}' velmora 2>/dev/null) == *" installed" ]] && fail "still installed"
for file in /usr/bin/velmora-app /usr/bin/velmora /usr/share/applications/org.velmora.Velmora.desktop /usr/lib/velmora; do
  [[ ! -e $file ]] || fail "$file is left after removal"
done
echo "removed: nothing left"
