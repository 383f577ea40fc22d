#!/usr/bin/env bash
# The package as a user gets it: unpacked with dpkg -x into a scratch root (no installation into
# the system, no container), its programs run from there with HOME in a scratch folder:
#   - qitong --version and qitong --help (which names the configuration the run uses);
#   - the installed emulator qitong-devserver writes the client's configuration, qitong logs in
#     as the demo account and lists the root folder;
#   - qitong-disk started by the Exec line of the installed desktop entry (offscreen), then ended
#     by SIGTERM as a session's end does;
# and checks that the programs wrote only into the XDG places: the configuration folder
# $XDG_CONFIG_HOME/qitong-disk/ (owner-only), $XDG_RUNTIME_DIR and the caches of the libraries
# in $XDG_CACHE_HOME; nothing in the unpacked root (the programs' own folder) and nothing else
# in HOME.
#
#   tests/package/install_test.sh PACKAGE.deb
set -euo pipefail

deb=$(realpath "${1:?usage: install_test.sh PACKAGE.deb}")
start=$SECONDS
scratch=$(mktemp -d "${TMPDIR:-/tmp}/qitong-install.XXXXXX")
pids=()
cleanup() {
  local pid
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$scratch"
}
trap cleanup EXIT

fail() {
  echo "install test: FAILED: $*" >&2
  exit 1
}

root=$scratch/root
dpkg -x "$deb" "$root"
bin=$root/usr/bin
for program in qitong-disk qitong qitong-devserver; do
  [[ -x $bin/$program ]] || fail "the package holds no $bin/$program"
done

# A user of our own: HOME and the XDG folders in the scratch folder, no desktop session (no
# secret store: the remembered values would go to the file), no display.
export HOME=$scratch/home
export XDG_CONFIG_HOME=$HOME/.config
export XDG_CACHE_HOME=$HOME/.cache
export XDG_DATA_HOME=$HOME/.local/share
export XDG_RUNTIME_DIR=$scratch/run
export TMPDIR=$scratch/tmp
export QT_QPA_PLATFORM=offscreen
unset DBUS_SESSION_BUS_ADDRESS DISPLAY WAYLAND_DISPLAY XDG_DATA_DIRS
mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$TMPDIR"
mkdir -m 700 "$XDG_RUNTIME_DIR"
# The user's download folder as xdg-user-dirs names it.
printf 'XDG_DOWNLOAD_DIR="$HOME/下载"\n' >"$XDG_CONFIG_HOME/user-dirs.dirs"
config_dir=$XDG_CONFIG_HOME/qitong-disk
config=$config_dir/config

listing() { (cd "$1" && find . -printf '%p %y %m %s %T@\n' | LC_ALL=C sort); }
listing "$root" >"$scratch/root.before"
touch "$scratch/start-mark"
sleep 1  # file times of later writes differ from the mark's

# --- the command line ---
version=$("$bin/qitong" --version)
package_version=$(dpkg-deb -f "$deb" Version)
[[ $version == "qitong $package_version" ]] ||
  fail "qitong --version printed '$version', the package is version $package_version"
help=$("$bin/qitong" --help)
grep -qF "本次使用：配置文件 $config" <<<"$help" || fail "qitong --help does not name $config"
grep -qF "默认下载目录 $HOME/下载/栖桐云盘/" <<<"$help" ||
  fail "qitong --help does not name the download folder $HOME/下载/栖桐云盘/"

# --- the installed emulator, the configuration in the XDG folder ---
"$bin/qitong-devserver" --write-config "$config" --cert-dir "$XDG_RUNTIME_DIR/devserver" \
  >"$scratch/devserver.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do
  grep -q '^ready' "$scratch/devserver.log" && break
  kill -0 "${pids[0]}" 2>/dev/null || break
  sleep 0.1
done
grep -q '^ready' "$scratch/devserver.log" || fail "the emulator did not start: $(cat "$scratch/devserver.log")"

echo demo1234 | "$bin/qitong" login demo >"$scratch/login.out" 2>&1 ||
  fail "qitong login: $(cat "$scratch/login.out")"
"$bin/qitong" ls >"$scratch/ls.out" 2>&1 || fail "qitong ls: $(cat "$scratch/ls.out")"
grep -q '我的文档' "$scratch/ls.out" || fail "qitong ls did not list 我的文档: $(cat "$scratch/ls.out")"

# --- the window program, as the menu starts it ---
desktop=$root/usr/share/applications/cn.qitong.disk.desktop
exec_line=$(sed -n 's/^Exec=//p' "$desktop")
[[ -n $exec_line ]] || fail "no Exec line in $desktop"
# The Exec line names the program; PATH finds it in the unpacked root as it would in /usr/bin.
PATH=$bin:$PATH bash -c "exec $exec_line" >"$scratch/gui.log" 2>&1 &
gui=$!
pids+=($gui)
for _ in $(seq 100); do
  compgen -G "$XDG_RUNTIME_DIR/qitong-disk-*.sock" >/dev/null && break
  kill -0 "$gui" 2>/dev/null || break
  sleep 0.1
done
compgen -G "$XDG_RUNTIME_DIR/qitong-disk-*.sock" >/dev/null ||
  fail "qitong-disk did not take its one-instance socket in \$XDG_RUNTIME_DIR: $(cat "$scratch/gui.log")"
# A second start finds the first one through the socket and ends at once.
PATH=$bin:$PATH timeout 20 bash -c "exec $exec_line" >>"$scratch/gui.log" 2>&1 ||
  fail "a second qitong-disk did not end by itself"
kill -0 "$gui" 2>/dev/null || fail "qitong-disk ended: $(cat "$scratch/gui.log")"
kill -TERM "$gui"
wait "$gui" || fail "qitong-disk ended with $? after SIGTERM: $(cat "$scratch/gui.log")"

# --- where the programs wrote ---
[[ -f $config ]] || fail "no configuration at $config"
[[ $(stat -c %a "$config") == 600 ]] || fail "$config is not owner-only"
[[ $(stat -c %a "$config_dir") == 700 ]] || fail "$config_dir is not owner-only"
iconv -f GBK -t UTF-8 "$config" | grep -q '^账号=demo' || fail "the login is not in $config"
listing "$root" >"$scratch/root.after"
diff "$scratch/root.before" "$scratch/root.after" >&2 ||
  fail "something was written into the unpacked root (the programs' folder)"
outside=$(find "$HOME" -newer "$scratch/start-mark" ! -type d \
  ! -path "$config_dir/*" ! -path "$XDG_CACHE_HOME/*")
[[ -z $outside ]] || fail "written outside the XDG places: $outside"
[[ ! -e $HOME/下载 ]] || fail "the download folder was made without a download"

echo "install test: ok in $((SECONDS - start)) s ($(basename "$deb"); written: $(cd "$HOME" &&
  find . -newer "$scratch/start-mark" ! -type d | LC_ALL=C sort | tr '\n' ' '))"
