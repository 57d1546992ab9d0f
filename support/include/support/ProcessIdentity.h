// Whether the process that named a file after itself still runs: the one rule of every file or
// folder the program names after its writer (an index's mark, a replacement's temporaries, a
// scratch folder) and removes once that writer is gone.
//
// A process number alone names no process for good: it is given again after a reboot, and in
// another process namespace (a container) the same number is another process; the program run
// as the first process of its namespace is always number 1. So a name holds the writer's
// identity, a tag "<pid>-<start>-<boot>-<host>":
//   pid    the process number, in decimal;
//   start  the process's start, in clock ticks after the boot (/proc/<pid>/stat, field 22);
//   boot   16 hex digits of the system's boot id (/proc/sys/kernel/random/boot_id), which is
//          new at every boot and shared by every namespace of the machine;
//   host   16 hex digits of a hash of the host name.
// A tag of this boot names a process that still runs when a process of that number runs and
// started at the same tick. A tag of another boot with this host's name was written before the
// machine last started: its writer is gone. A tag of another boot and host was written on
// another machine (a shared folder), whose processes cannot be seen from here: it counts as
// running, and that machine's program judges it.
// A bare process number (the names of earlier versions, and the replacement's temporaries)
// counts as running while a process of that number runs that started no later than the entry
// was last changed (its ctime): one that started after it cannot have made it (a number given
// again after a reboot or in a newer namespace). A running process that started before can be
// its maker only, as far as this namespace sees; it is taken for it.
#pragma once

#include <ctime>
#include <string>

// The tag of this process ("<pid>-<start>-<boot>-<host>"); a bare "<pid>" when the system
// tells neither its start nor its boot id.
const std::string& OwnProcessTag();

// True when tag is a process tag or a bare process number (1 to 10 digits, not 0).
bool IsProcessTag(const std::string& tag);

// True when the process named by tag (a tag or a bare number, IsProcessTag) no longer runs, by
// the rules above; changed is the time the entry named by it was last changed (its ctime), which
// judges a bare number. False for text that is no tag: nothing is taken for gone on a guess.
bool ProcessTagEnded(const std::string& tag, const timespec& changed);
