#!/usr/bin/env bash
# End to end on the machine's trace buffer: vantrel-sim feeds the real library
# while vantrel-dump prints the decoded records.
# Usage: sim_dump_e2e.sh VANTREL_DUMP VANTREL_SIM
set -u
dump=$1 sim=$2
work=$(mktemp -d)
trap 'kill -9 $dump_pid 2>/dev/null; rm -rf "$work"' EXIT
export XDG_CONFIG_HOME=$work/config   # default settings, whatever the user has
failures=0
check() { if ! eval "$1"; then echo "FAILED: $2"; failures=$((failures + 1)); fi; }

# Bad options: one line naming the option, exit status 2.
"$dump" --payload 0 2>"$work/err"; status=$?
check '[ $status -eq 2 ]' "bad option exits 2 (got $status)"
check 'grep -q "invalid payload length .0." "$work/err" && [ $(wc -l <"$work/err") -eq 1 ]' "one-line error"

# A full disk: exit status 1 and the reason.
"$dump" --until-empty -o /dev/full 2>"$work/err"; status=$?
check '[ $status -eq 1 ]' "write error exits 1 (got $status)"
check 'grep -q "No space left on device" "$work/err"' "write error names the reason"

# Capture while the simulator plays both protocols.
"$dump" -o "$work/trace.xlg" --daq &
dump_pid=$!
for _ in $(seq 100); do [ -f "$work/trace.xlg" ] && [ "$(wc -l <"$work/trace.xlg")" = 4 ] && break; sleep 0.05; done
"$sim" --protocol both --burst 100 >"$work/sim.out" || echo "FAILED: vantrel-sim"
sleep 0.5
kill -INT $dump_pid; wait $dump_pid; status=$?
check '[ $status -eq 0 ]' "dump ends cleanly on SIGINT (got $status)"

sent=$(sed -n 's/^sent \([0-9]*\) records, 0 refused.*/\1/p' "$work/sim.out")
rows=$(($(wc -l <"$work/trace.xlg") - 4))
check '[ -n "$sent" ] && [ "$rows" -eq "$sent" ]' "one row per record sent ($rows rows, sim: $(tail -1 "$work/sim.out"))"
check 'head -1 "$work/trace.xlg" | grep -q "^VESKO log file, version 2, created: "' "header line"
check '! grep -v $'"'"'\r$'"'"' "$work/trace.xlg" | grep -q .' "CR LF on every line"
for text in "CONNECT" "DISCONNECT" "-> OK" "ERR_ACCESS_LOCKED" "UPLOAD" "START STOP DAQ LIST" "CCP   " "ECU       "; do
  check 'grep -qF -- "$text" "$work/trace.xlg"' "trace shows '$text'"
done

# Capture already switched on by another process: the rows still show the
# local time of day at which they were recorded.
"$sim" --capture --protocol xcp --duration 2 --rate 5 >/dev/null &
sim_pid=$!
sleep 1
"$dump" --until-empty -o "$work/late.xlg"
wait $sim_pid
now=$(date +%s)
row_time=$(sed -n '5,$p' "$work/late.xlg" | awk '$3 ~ /^[0-9]+:[0-9][0-9]:[0-9][0-9]\./ {print $3; exit}')
row_secs=$(echo "$row_time" | awk -F'[:.]' '{print $1 * 3600 + $2 * 60 + $3}')
now_secs=$(( $(date -d "@$now" +%-H) * 3600 + $(date -d "@$now" +%-M) * 60 + $(date -d "@$now" +%-S) ))
diff=$(( (now_secs - row_secs + 86400) % 86400 ))
check '[ -n "$row_time" ] && [ $diff -le 60 ]' "rows of a capture switched on elsewhere show the local time ($row_time)"

# With nothing waiting, --until-empty ends at once with only the header.
"$dump" --until-empty -o "$work/empty.xlg"; status=$?
check '[ $status -eq 0 ] && [ $(wc -l <"$work/empty.xlg") -eq 4 ]' "--until-empty on an idle buffer"

echo "$((failures == 0 ? 1 : 0)) passed, $((failures == 0 ? 0 : 1)) failed"
exit $((failures != 0))
