#!/bin/sh
# Tells Snakemake how SLURM job $1 stands: running, success or failed. Asks
# the controller (no accounting needed) and, once the controller has
# forgotten the job, the accounting if there is one.
state=$(scontrol show job "$1" --oneliner 2>/dev/null | sed -n 's/.* JobState=\([A-Z_]*\).*/\1/p')
if [ -z "$state" ]; then
    state=$(sacct --noheader --allocations --parsable2 --jobs "$1" --format State 2>/dev/null |
            head -n 1 | cut -d ' ' -f 1)
fi
case "$state" in
    COMPLETED) echo success ;;
    BOOT_FAIL | CANCELLED | DEADLINE | FAILED | NODE_FAIL | OUT_OF_MEMORY | PREEMPTED | TIMEOUT) echo failed ;;
    # Pending, running, completing, requeued, suspended, or not known yet.
    *) echo running ;;
esac
