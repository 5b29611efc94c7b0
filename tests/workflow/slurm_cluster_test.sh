#!/usr/bin/env bash
# Runs the example workflow through a real single-node SLURM cluster and
# checks that a recording that cannot be read fails its SLURM job and the
# call while --keep-going corrects the others, that every job ran as a SLURM
# job, and that the results equal those of a run on this machine, byte for
# byte.
#
#   slurm_cluster_test.sh ORVANDEL_CLI WORKFLOW_DIR
#
# The cluster lives in a temporary folder: munged on its own socket and key,
# slurmctld and slurmd from a generated slurm.conf whose controller and only
# node are this machine on 127.0.0.1, on free ports. Nothing of the machine's
# own munge or SLURM (/etc/munge, /etc/slurm, their services) is used or
# touched, so a system munged left running by the package install does not
# matter. Every daemon started here is stopped by its pid when the test ends,
# however it ends. A daemon that does not start fails the test with its log.
# Needs root (slurmd runs jobs as their owner) and the munge user.
set -euo pipefail

if [ "$(id -u)" -ne 0 ]; then
    echo "cluster test: FAILED: runs as root only (slurmd, munged as the munge user)"
    exit 1
fi

cli=$(realpath "$1")
workflow=$(realpath "$2")
recordings=3
started=$SECONDS

export USER=${USER:-$(id -un)} # Snakemake's cluster submission needs it
export LC_ALL=C

tmp=$(mktemp -d "${TMPDIR:-/tmp}/orvandel-cluster.XXXXXX")
chmod 755 "$tmp" # munged runs as munge and must reach its folder
# Set on the daemons and on the submitting run, so that every process of this
# cluster and its jobs carries it; whatever still runs at the end is stopped.
mark="ORVANDEL_TEST_CLUSTER=$tmp"

daemon_pids=()
workflow_pid=
ctld_pid=
daemon_logs=()

say() { echo "cluster test [$((SECONDS - started)) s]: $*"; }

fail() {
    say "FAILED: $*"
    for log in "${daemon_logs[@]}"; do
        if [ -f "$log" ]; then
            echo "----- $log (last 60 lines)"
            tail -n 60 "$log"
        fi
    done
    exit 1
}

stop_pid() {
    local pid=$1
    kill -TERM "$pid" 2>/dev/null || return 0
    for _ in $(seq 50); do
        kill -0 "$pid" 2>/dev/null || return 0
        sleep 0.1
    done
    kill -KILL "$pid" 2>/dev/null || true
}

# Processes that carry this cluster's mark: job steps and their children.
marked_pids() {
    local environ pid
    for environ in /proc/[0-9]*/environ; do
        pid=${environ#/proc/}
        pid=${pid%/environ}
        [ "$pid" != "$$" ] || continue
        if tr '\0' '\n' 2>/dev/null <"$environ" | grep -qxF "$mark"; then
            echo "$pid"
        fi
    done
}

cleanup() {
    local status=$?
    trap - EXIT INT TERM
    if [ -n "$workflow_pid" ]; then
        # As Ctrl-C does: snakemake cancels its jobs, then ends.
        kill -INT "$workflow_pid" 2>/dev/null || true
        for _ in $(seq 100); do
            kill -0 "$workflow_pid" 2>/dev/null || break
            sleep 0.1
        done
        stop_pid "$workflow_pid"
    fi
    if [ -n "$ctld_pid" ] && kill -0 "$ctld_pid" 2>/dev/null; then
        timeout 10 scancel --user="$USER" --quiet 2>/dev/null || true
    fi
    local i
    for ((i = ${#daemon_pids[@]} - 1; i >= 0; i--)); do
        stop_pid "${daemon_pids[i]}"
    done
    local pid
    for pid in $(marked_pids); do
        say "stopping leftover process $pid: $(tr '\0' ' ' 2>/dev/null <"/proc/$pid/cmdline")"
        stop_pid "$pid"
    done
    rm -rf "$tmp"
    say "took $((SECONDS - started)) s"
    exit "$status"
}
trap cleanup EXIT
trap 'exit 1' INT TERM

# Pid of a daemon that wrote it to pidfile, once it has.
wait_for_pidfile() {
    local pidfile=$1
    for _ in $(seq 100); do
        if [ -s "$pidfile" ]; then
            cat "$pidfile"
            return 0
        fi
        sleep 0.1
    done
    return 1
}

# ---- munge: its own key, socket, state and log, run as the munge user
id munge >/dev/null 2>&1 || fail "no munge user (is the munge package installed?)"
m=$tmp/munge
mkdir -m 0755 "$m"
chown munge:munge "$m"
daemon_logs+=("$m/munged.log")
runuser -u munge -- mungekey --create --keyfile="$m/munge.key" || fail "mungekey could not make a key"
munge_socket=$m/munge.socket
runuser -u munge -- munged --socket="$munge_socket" --key-file="$m/munge.key" \
    --pid-file="$m/munged.pid" --log-file="$m/munged.log" --seed-file="$m/munged.seed" ||
    fail "munged did not start"
munged_pid=$(wait_for_pidfile "$m/munged.pid") || fail "munged wrote no pid file"
daemon_pids+=("$munged_pid")
munge --socket="$munge_socket" --no-input | unmunge --socket="$munge_socket" >/dev/null ||
    fail "munged does not answer on $munge_socket"
say "munged $munged_pid on $munge_socket"

# ---- SLURM
node=$(hostname -s)
# The node as slurmd sees it (CPUs, sockets, cores, memory), named as the host.
node_line=$(slurmd -C | head -n 1) || fail "slurmd -C did not describe this machine"
node_line=${node_line/#NodeName=* CPUs=/NodeName=$node NodeAddr=127.0.0.1 CPUs=}

free_port() {
    /usr/bin/python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

write_config() {
    mkdir -p "$tmp/state" "$tmp/spool" "$tmp/log" "$tmp/run"
    : >"$tmp/plugstack.conf"
    cat >"$tmp/slurm.conf" <<EOF
ClusterName=orvandeltest
SlurmctldHost=$node(127.0.0.1)
SlurmctldPort=$1
SlurmdPort=$2
SlurmUser=root
SlurmdUser=root
AuthType=auth/munge
AuthInfo=socket=$munge_socket
CredType=cred/munge
StateSaveLocation=$tmp/state
SlurmdSpoolDir=$tmp/spool
SlurmctldPidFile=$tmp/run/slurmctld.pid
SlurmdPidFile=$tmp/run/slurmd.pid
SlurmctldLogFile=$tmp/log/slurmctld.log
SlurmdLogFile=$tmp/log/slurmd.log
PlugStackConfig=$tmp/plugstack.conf
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/none
JobCompType=jobcomp/none
MpiDefault=none
SwitchType=switch/none
SchedulerType=sched/builtin
SelectType=select/cons_tres
SelectTypeParameters=CR_Core
ReturnToService=2
MinJobAge=600
KillWait=5
MailProg=/bin/true
SlurmctldDebug=info
SlurmdDebug=info
$node_line State=UNKNOWN
PartitionName=main Nodes=$node Default=YES MaxTime=INFINITE State=UP
EOF
}

export SLURM_CONF=$tmp/slurm.conf

# Starts slurmctld and slurmd on new free ports; a port taken between choosing
# and binding it is met by trying again.
start_slurm() {
    local attempt
    for attempt in 1 2 3; do
        local ctld_port slurmd_port
        ctld_port=$(free_port)
        slurmd_port=$(free_port)
        [ "$ctld_port" != "$slurmd_port" ] || continue
        write_config "$ctld_port" "$slurmd_port"
        rm -f "$tmp/log/"*.log
        env "$mark" slurmctld -D -i >"$tmp/log/slurmctld.out" 2>&1 &
        ctld_pid=$!
        daemon_pids+=("$ctld_pid")
        env "$mark" slurmd -D -N "$node" >"$tmp/log/slurmd.out" 2>&1 &
        local slurmd_pid=$!
        daemon_pids+=("$slurmd_pid")
        daemon_logs+=("$tmp/log/slurmctld.log" "$tmp/log/slurmctld.out" "$tmp/log/slurmd.log" "$tmp/log/slurmd.out")
        local _
        for _ in $(seq 300); do
            kill -0 "$ctld_pid" 2>/dev/null && kill -0 "$slurmd_pid" 2>/dev/null || break
            if [ "$(sinfo --noheader --nodes="$node" --format=%T 2>/dev/null)" = idle ]; then
                say "slurmctld $ctld_pid on port $ctld_port, slurmd $slurmd_pid on port $slurmd_port"
                return 0
            fi
            sleep 0.1
        done
        if grep -qs "Address already in use" "$tmp/log/"*; then
            say "a port was taken; trying others"
            stop_pid "$slurmd_pid"
            stop_pid "$ctld_pid"
            unset 'daemon_pids[-1]' 'daemon_pids[-1]'
            continue
        fi
        kill -0 "$ctld_pid" 2>/dev/null || fail "slurmctld ended"
        kill -0 "$slurmd_pid" 2>/dev/null || fail "slurmd ended"
        fail "the node did not come up in 30 s: $(timeout 10 sinfo --noheader --format='%T %E' 2>&1)"
    done
    fail "no free ports for slurmctld and slurmd"
}
start_slurm

# ---- recordings, one that cannot be read among them
mkdir -p "$tmp/recordings/day2"
for seed in $(seq "$recordings"); do
    folder=$tmp/recordings
    [ "$seed" -ne "$recordings" ] || folder=$tmp/recordings/day2
    "$cli" sample --records 3000 --seed "$seed" "$folder/session$seed.qvt" >/dev/null
done
printf 'not a recording' >"$tmp/recordings/broken.qvt"

# Runs the workflow in $tmp/WHERE with snakemake's further options, its output
# in $tmp/WHERE.out, and gives snakemake's exit status. It runs in the
# background, so that a signal to this script reaches the trap at once; it is
# interrupted (as by Ctrl-C, which cancels its jobs) after 4 minutes.
# Snakemake looks at its cluster jobs every 10 s, or every second with CI=true.
run_workflow() {
    local where=$1
    shift
    mkdir -p "$tmp/$where"
    (cd "$tmp/$where" && exec env "$mark" CI=true timeout --signal=INT --kill-after=30 240 \
        snakemake --snakefile "$workflow/Snakefile" "$@" \
        --config recordings="$tmp/recordings" results=results orvandel_cli="$cli" \
        >"$tmp/$where.out" 2>&1) &
    workflow_pid=$!
    local status=0
    wait "$workflow_pid" || status=$?
    workflow_pid=
    return "$status"
}
# Fails the test with the last lines of snakemake's output in $tmp/WHERE.out.
workflow_failed() {
    echo "----- snakemake in $1 (last 60 lines)"
    tail -n 60 "$tmp/$1.out"
    squeue --all 2>&1 || true
    fail "$2"
}
# The state of the SLURM job that wrote the job log $1.
job_state() {
    local job
    job=$(sed -n 's/.*, SLURM job \([0-9][0-9]*\)$/\1/p' "$1")
    [ -n "$job" ] || fail "$1: not run as a SLURM job ($(head -n 1 "$1"))"
    compgen -G "$tmp/cluster/logs/slurm/orvandel-*-$job.out" >/dev/null || fail "no SLURM output file for job $job"
    scontrol show job "$job" --oneliner | sed -n 's/.* JobState=\([A-Z_]*\).*/\1/p'
}

# ---- the recording that cannot be read fails its SLURM job and the call;
# --keep-going corrects the others, and summary.csv is not written
if run_workflow cluster --profile "$workflow/profiles/slurm" --keep-going; then
    workflow_failed cluster "the workflow succeeded through SLURM with a recording that cannot be read"
fi
grep -qF "log: results/logs/broken.log" "$tmp/cluster.out" ||
    workflow_failed cluster "snakemake did not name the failed job's log"
grep -qF "broken.qvt: Empty File." "$tmp/cluster/results/logs/broken.log" ||
    fail "the failed job's log: $(cat "$tmp/cluster/results/logs/broken.log")"
[ "$(job_state "$tmp/cluster/results/logs/broken.log")" = FAILED ] || fail "the failed job's SLURM job did not fail"
[ ! -e "$tmp/cluster/results/summary.csv" ] || fail "summary.csv was written with a recording failed"
[ "$(find "$tmp/cluster/results" -name '*.report.jsonl' | wc -l)" -eq "$recordings" ] ||
    workflow_failed cluster "--keep-going did not correct every other recording"
say "a failing recording failed its SLURM job, the others were corrected"

# ---- set right (here: gone), the recording lets the summary be made;
# locally, and through SLURM
rm "$tmp/recordings/broken.qvt"
run_workflow local --cores 2 || workflow_failed local "the workflow did not run locally"
say "ran the workflow locally"
run_workflow cluster --profile "$workflow/profiles/slurm" || workflow_failed cluster "the workflow did not run through SLURM"

# ---- every job ran as a SLURM job that completed, but the failed one
jobs=0
for log in $(find "$tmp/cluster/results/logs" -name '*.log' ! -name broken.log | sort); do
    state=$(job_state "$log")
    [ "$state" = COMPLETED ] || fail "the SLURM job of $log is $state"
    jobs=$((jobs + 1))
done
[ "$jobs" -eq $((recordings + 1)) ] || fail "$jobs SLURM jobs completed, $((recordings + 1)) expected"
grep -q "no SLURM job" "$tmp/local/results/logs/summary.log" || fail "the local run ran in SLURM"

# ---- the same results, byte for byte
[ "$(wc -l <"$tmp/local/results/summary.csv")" -eq $((recordings + 1)) ] || fail "summary.csv has not one row per recording"
# The reports alike but for when each run started and how long it took.
diff -r --exclude=logs --exclude='*.report.jsonl' "$tmp/local/results" "$tmp/cluster/results" ||
    fail "the results differ"
python3 - "$tmp/local/results" "$tmp/cluster/results" <<'EOF' || fail "the reports differ"
import json, pathlib, sys
local, cluster = (pathlib.Path(folder) for folder in sys.argv[1:])
reports = sorted(path.relative_to(local) for path in local.rglob("*.report.jsonl"))
assert reports and reports == sorted(path.relative_to(cluster) for path in cluster.rglob("*.report.jsonl"))
for report in reports:
    runs = [json.loads((folder / report).read_text()) for folder in (local, cluster)]
    for run in runs:
        del run["started"], run["seconds"]
    assert runs[0] == runs[1], report
EOF
say "$jobs SLURM jobs, results equal: $(find "$tmp/cluster/results" -path '*/logs' -prune -o -type f -print | wc -l) files"
