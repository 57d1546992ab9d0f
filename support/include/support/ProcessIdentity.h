// Whether the process that named a file after itself still runs: the one rule of every file or
// folder the program names after its writer (an index's mark, a replacement's temporaries, a
// scratch folder) and removes once that writer is gone.
//
// A process number alone names no process for good: it is given again after a reboot, another
// machine sharing a folder has its own, and in another pid namespace (a container, a program
// run under `unshare --pid`) the same number is another process. So a name holds the writer's
// identity, a tag "<pid>-<start>-<boot>-<machine>-<space>":
//   pid      the process number in its own pid namespace, in decimal;
//   start    the process's start, in clock ticks after the boot (its /proc stat, field 22),
//            without the boot-time offset of the time namespace it was read in (/proc tells it
//            shifted by the reader's), so that starts written and read in different time
//            namespaces compare;
//   boot     16 hex digits of the system's boot id (/proc/sys/kernel/random/boot_id), which is
//            new at every boot and shared by every namespace of the machine;
//   machine  16 hex digits of a hash of the machine id (/etc/machine-id) alone, the same at
//            every boot of the machine whatever its host name; of the host name where the
//            system tells no id; 16 zeros where it tells neither;
//   space    the identity of the process's pid namespace (the inode of /proc/self/ns/pid), in
//            decimal.
// A process is taken for ended only where that is certain:
// - a tag of this boot and this pid namespace names a process that runs while a process of
//   that number runs here that started at the same tick (and /proc shows this namespace);
//   one of another namespace cannot be looked at from here and counts as running; a process
//   whose time namespace's offset it cannot tell (one that made a time namespace and stayed
//   outside it) takes every process of a number that runs as running;
// - a tag of another boot of this machine (the same machine part, or the earlier form of it
//   that hashed the host name too, under the same host name) was written before the machine
//   last started: its writer is gone. Another machine's, or one of a machine that tells
//   neither id nor name, counts as running; that machine's program judges it.
// Earlier forms are read but never taken for ended, as they cannot tell another namespace's or
// machine's process from this one's: a bare number "<pid>" and "<pid>-<start>-<boot>-<host>".
#pragma once

#include <string>

// The tag of this process; a bare "<pid>" (never taken for ended) when the system tells neither
// its start, its boot id nor its pid namespace.
const std::string& OwnProcessTag();

// The tag of the process of this pid namespace numbered pid that started at start (clock ticks
// after the boot, as this process reads it in /proc), on this machine and boot.
std::string ProcessTagOf(long pid, unsigned long long start);

// True when tag is a process tag of any form, an earlier one or a bare number (1 to 10 digits,
// not 0) too.
bool IsProcessTag(const std::string& tag);

// True when tag has the form OwnProcessTag makes ("<pid>-<start>-<boot>-<machine>-<space>"):
// only entries that carry one are taken for the program's own by a sweep.
bool IsFullProcessTag(const std::string& tag);

// True when the process named by tag no longer runs, by the rules above. False for text that is
// no tag, and for an earlier form: nothing is taken for gone on a guess.
bool ProcessTagEnded(const std::string& tag);
