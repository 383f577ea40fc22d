#!/usr/bin/env bash
# The Windows command-line program under wine against the Linux emulator, compared with the
# Linux program on the same emulator:
#   - login as the demo account (password on standard input), the session kept for the next run;
#   - ls of the root and of a folder, Chinese names byte for byte as the Linux program prints
#     them, no CR LF;
#   - get --recursive of a folder tree, byte-identical to the Linux program's tree;
#   - get of a 25 MiB file, which comes in parts over several connections, byte-identical;
#   - a symbolic link planted at that file's partial name is not followed, and stays;
#   - a download in parts stopped by killing the program (a console Ctrl-C cannot be sent from
#     Unix), its partial file and record left, and get --resume completing it byte-exact;
#   - put of a file with a Chinese name, listed afterwards and fetched back byte-exact;
#   - when qitong-devserver.exe was built: the emulator under wine serves the Linux program
#     (login, ls, a file in parts) as the Linux emulator does.
# Prints each check and exits non-zero at the first mismatch.
#
#   tests/windows/cli_under_wine.sh WINDOWS_BUILD LINUX_BUILD
set -euo pipefail

windows_build=$(realpath "${1:?usage: cli_under_wine.sh WINDOWS_BUILD LINUX_BUILD}")
linux_build=$(realpath "${2:?usage: cli_under_wine.sh WINDOWS_BUILD LINUX_BUILD}")
start=$SECONDS
scratch=$(mktemp -d "${TMPDIR:-/tmp}/qitong-wine.XXXXXX")
pids=()
cleanup() {
  local pid
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  WINEPREFIX=$WINEPREFIX wineserver -k 2>/dev/null || true
  rm -rf "$scratch"
}
trap cleanup EXIT

fail() {
  echo "cli under wine: FAILED: $*" >&2
  exit 1
}
ok() { echo "ok: $*"; }

# A wine prefix of our own, made once and kept (making one takes a few seconds).
export WINEPREFIX=${QITONG_WINEPREFIX:-${TMPDIR:-/tmp}/qitong-wineprefix}
export WINEDEBUG=-all
unset DISPLAY WAYLAND_DISPLAY
if [[ ! -f $WINEPREFIX/system.reg ]]; then
  wineboot -i >/dev/null 2>&1 || fail "wineboot could not make $WINEPREFIX"
fi
# The program in a folder of its own: beside it its portable configuration would go.
mkdir -p "$scratch/win" "$scratch/linux"
cp "$windows_build/qitong.exe" "$scratch/win/"
windows() { (cd "$scratch/win" && wine qitong.exe --config "$scratch/win/config.ini" "$@"); }
linux() { "$linux_build/qitong" --config "$scratch/linux/config.ini" "$@"; }

# Two emulators: one at full speed, one sending 2 MiB/s so that a download can be stopped part
# way. Each writes the configuration of both programs (its certificate is a Unix path, which
# wine reaches through drive Z:).
start_emulator() {
  local name=$1
  shift
  "$linux_build/qitong-devserver" --cert-dir "$scratch/$name-certs" \
    --write-config "$scratch/$name.ini" "$@" >"$scratch/$name.log" 2>&1 &
  pids+=($!)
  for _ in $(seq 100); do
    grep -q '^ready' "$scratch/$name.log" && return 0
    sleep 0.1
  done
  fail "the emulator $name did not start: $(cat "$scratch/$name.log")"
}
mkdir -p "$scratch/fast-certs" "$scratch/slow-certs"
start_emulator fast
start_emulator slow --download-rate 2097152
use_emulator() {
  cp "$scratch/$1.ini" "$scratch/win/config.ini"
  cp "$scratch/$1.ini" "$scratch/linux/config.ini"
}
use_emulator fast

# login
echo demo1234 | windows login demo >"$scratch/login.out" 2>&1 || fail "login: $(cat "$scratch/login.out")"
echo demo1234 | linux login demo >/dev/null 2>&1 || fail "the Linux program could not log in"
windows session >"$scratch/session.out" 2>&1 || fail "session after login: $(cat "$scratch/session.out")"
ok "login demo/demo1234, the session kept for the next run"

# ls
for folder in -1 5100001; do
  windows ls "$folder" >"$scratch/ls.win" 2>&1 || fail "ls $folder: $(cat "$scratch/ls.win")"
  linux ls "$folder" >"$scratch/ls.linux" 2>&1
  cmp -s "$scratch/ls.win" "$scratch/ls.linux" ||
    fail "ls $folder differs from Linux: $(diff "$scratch/ls.linux" "$scratch/ls.win")"
done
grep -q $'\r' "$scratch/ls.win" && fail "ls writes CR LF"
grep -qF '我的文档' <(windows ls) || fail "ls does not list 我的文档"
ok "ls of the root and of 我的文档 as on Linux, Chinese names, LF line ends"

# get --recursive
mkdir -p "$scratch/tree.win" "$scratch/tree.linux"
windows get --recursive 5100001 --dir "$scratch/tree.win" >"$scratch/tree.out" 2>&1 ||
  fail "get --recursive: $(cat "$scratch/tree.out")"
linux get --recursive 5100001 --dir "$scratch/tree.linux" >/dev/null 2>&1 ||
  fail "the Linux program could not fetch the tree"
diff -r "$scratch/tree.linux" "$scratch/tree.win" >"$scratch/tree.diff" ||
  fail "the tree differs from the Linux download: $(cat "$scratch/tree.diff")"
files=$(find "$scratch/tree.win" -type f | wc -l)
[[ $files -gt 0 ]] || fail "get --recursive fetched no file"
ok "get --recursive 5100001: $files files in their folders, byte-identical to Linux"

# get of a file in parts
mkdir -p "$scratch/parts.win" "$scratch/parts.linux"
windows get 48100003 --dir "$scratch/parts.win" >"$scratch/parts.out" 2>&1 ||
  fail "get 48100003: $(cat "$scratch/parts.out")"
linux get 48100003 --dir "$scratch/parts.linux" >/dev/null 2>&1
cmp "$scratch/parts.linux/安装包_v2.4.exe" "$scratch/parts.win/安装包_v2.4.exe" ||
  fail "the file fetched in parts differs from the Linux download"
ok "get 48100003 (25 MiB): byte-identical to Linux"

# a link planted at the partial file's name is neither followed nor replaced
mkdir -p "$scratch/planted"
echo "someone else's file" >"$scratch/victim.txt"
ln -s "$scratch/victim.txt" "$scratch/planted/安装包_v2.4.exe.qtpart"
windows get 48100003 --dir "$scratch/planted" >"$scratch/planted.out" 2>&1 ||
  fail "get beside a planted link: $(cat "$scratch/planted.out")"
[[ $(cat "$scratch/victim.txt") == "someone else's file" ]] || fail "the link's target was written"
[[ -L "$scratch/planted/安装包_v2.4.exe.qtpart" ]] || fail "the planted link was replaced"
cmp "$scratch/parts.linux/安装包_v2.4.exe" "$scratch/planted/安装包_v2.4 (1).exe" ||
  fail "the download beside the planted link is not under the next free name or differs"
ok "a link planted at the partial name stays, its target untouched, the file comes as 安装包_v2.4 (1).exe"

# stop and resume, against the slow emulator
use_emulator slow
echo demo1234 | windows login demo >/dev/null 2>&1 || fail "login at the slow emulator"
mkdir -p "$scratch/resume.win"
(cd "$scratch/win" && exec wine qitong.exe --config "$scratch/win/config.ini" get 48100003 \
   --dir "$scratch/resume.win") >"$scratch/resume1.out" 2>&1 &
getter=$!
pids+=($getter)
record="$scratch/resume.win/安装包_v2.4.exe.qtpart.rec"
partial="$scratch/resume.win/安装包_v2.4.exe.qtpart"
# The bytes the record says its parts hold ("part START END DONE").
done_bytes() { awk '$1 == "part" { sum += $4 } END { print sum + 0 }' "$record" 2>/dev/null || echo 0; }
for _ in $(seq 300); do
  [[ $(done_bytes) -ge 2097152 ]] && break
  sleep 0.1
done
[[ $(done_bytes) -ge 2097152 ]] ||
  fail "no record of parts holding 2 MiB appeared: $(cat "$scratch/resume1.out")"
parts=$(grep -c '^part ' "$record")
kill -KILL "$getter"
wait "$getter" 2>/dev/null || true
wineserver -w
[[ -f $partial ]] || fail "the partial file did not stay after the stop"
[[ -f "$scratch/resume.win/安装包_v2.4.exe" ]] && fail "the final name exists after the stop"
ok "stopped part way: the partial file and its record of $parts parts holding $(done_bytes) bytes stay"
windows get 48100003 --dir "$scratch/resume.win" --resume >"$scratch/resume2.out" 2>&1 ||
  fail "get --resume: $(cat "$scratch/resume2.out")"
cmp "$scratch/parts.linux/安装包_v2.4.exe" "$scratch/resume.win/安装包_v2.4.exe" ||
  fail "the resumed file differs from the Linux download"
[[ -e $partial || -e $record ]] && fail "the partial file or its record stayed after the resume"
ok "get --resume: completed byte-exact, partial file and record gone"

# put
use_emulator fast
echo demo1234 | windows login demo >/dev/null 2>&1 || fail "login at the emulator again"
printf '上传测试 %s\n' "$(seq 1 5000)" >"$scratch/上传测试.txt"
windows put "$scratch/上传测试.txt" --folder 5100007 >"$scratch/put.out" 2>&1 ||
  fail "put: $(cat "$scratch/put.out")"
windows ls 5100007 >"$scratch/ls-put.out" 2>&1
id=$(awk -F'\t' '$3 == "上传测试.txt" { print $2 }' "$scratch/ls-put.out")
[[ -n $id ]] || fail "the uploaded file is not listed: $(cat "$scratch/ls-put.out")"
mkdir -p "$scratch/back"
linux get "$id" --dir "$scratch/back" >/dev/null 2>&1 || fail "the uploaded file cannot be fetched"
cmp "$scratch/上传测试.txt" "$scratch/back/上传测试.txt" || fail "the uploaded file came back changed"
ok "put 上传测试.txt into 空文件夹: listed, fetched back byte-exact"

# The emulator itself under wine, when it was built: the Linux program logs in, lists and
# fetches from it over TLS as from the Linux emulator.
if [[ -x $windows_build/qitong-devserver.exe ]]; then
  mkdir -p "$scratch/wine-certs" "$scratch/wine-emulator"
  wine "$windows_build/qitong-devserver.exe" --cert-dir "$scratch/wine-certs" \
    --write-config "$scratch/wine-emulator/config.ini" >"$scratch/wine-emulator.log" 2>&1 &
  pids+=($!)
  for _ in $(seq 150); do
    grep -q '^ready' "$scratch/wine-emulator.log" && break
    sleep 0.1
  done
  grep -q '^ready' "$scratch/wine-emulator.log" ||
    fail "the emulator did not start under wine: $(cat "$scratch/wine-emulator.log")"
  on_wine() { "$linux_build/qitong" --config "$scratch/wine-emulator/config.ini" "$@"; }
  echo demo1234 | on_wine login demo >"$scratch/wine-login.out" 2>&1 ||
    fail "login at the emulator under wine: $(cat "$scratch/wine-login.out")"
  on_wine ls 5100001 >"$scratch/ls.wine-emulator" 2>&1
  linux ls 5100001 >"$scratch/ls.linux" 2>&1
  cmp -s "$scratch/ls.wine-emulator" "$scratch/ls.linux" ||
    fail "ls at the emulator under wine differs: $(diff "$scratch/ls.linux" "$scratch/ls.wine-emulator")"
  mkdir -p "$scratch/from-wine"
  on_wine get 48100003 --dir "$scratch/from-wine" >"$scratch/from-wine.out" 2>&1 ||
    fail "get from the emulator under wine: $(cat "$scratch/from-wine.out")"
  cmp "$scratch/parts.linux/安装包_v2.4.exe" "$scratch/from-wine/安装包_v2.4.exe" ||
    fail "the file from the emulator under wine differs"
  ok "qitong-devserver.exe under wine: the Linux program logs in, lists 我的文档 and fetches the 25 MiB file in parts as from the Linux emulator"
fi

echo "cli under wine: all checks passed in $((SECONDS - start)) s"
