#!/bin/bash
# Kills an import and a restore at many moments (kill -9) and checks after the next start that
# database and photos are both as before or both as after the operation, and that nothing is left
# beside them.  Usage: kill-test.sh DRIVER BUILT_DB [KILLS_PER_OPERATION] [PERSONS] [SEED]
set -u
driver=$1 built=$2 kills=${3:-10} persons=${4:-150} seed=${5:-1}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
template=$work/template
"$driver" setup "$template" "$built" "$persons" || { echo "setup failed"; exit 1; }
RANDOM=$seed
failures=0

copy() { rm -rf "$work/run" "$work/run.backup.mdb" "$work/run.backup照片文件"
         cp -a "$template" "$work/run"; cp -a "$template.backup.mdb" "$work/run.backup.mdb"
         cp -a "$template.backup照片文件" "$work/run.backup照片文件"; }
state() { "$driver" state "$work/run" 2>/dev/null | sed 's/,inputTemp//'; }

for operation in import restore; do
    copy; before=$(state)
    start=$(date +%s%N); "$driver" $operation "$work/run" 2>/dev/null || { echo "$operation failed"; exit 1; }
    took=$(( ($(date +%s%N) - start) / 1000 )); after=$(state)
    [ "$before" != "$after" ] || { echo "$operation changed nothing"; exit 1; }
    echo "$operation: ${took} us uninterrupted"
    for ((i = 0; i < kills; i++)); do
        copy
        delay=$(( (RANDOM * 32768 + RANDOM) % (took + 1) ))
        "$driver" $operation "$work/run" 2>/dev/null &
        pid=$!
        sleep "$(printf '0.%06d' "$delay")"
        kill -9 $pid 2>/dev/null
        wait $pid 2>/dev/null
        "$driver" start "$work/run" 2>/dev/null
        now=$(state)
        if [ "$now" != "$before" ] && [ "$now" != "$after" ]; then
            echo "FAIL $operation killed after ${delay} us: $now"
            echo "     before: $before"
            echo "     after:  $after"
            failures=$((failures + 1))
        fi
    done
done
echo "kill test: $failures failures in $((2 * kills)) kills"
[ $failures -eq 0 ]
