// The process's limit of open files at start-up.
#pragma once

// Every open layer of the map keeps its files open (a shapefile three or more), so a map of a
// few hundred layers passes the usual soft limit of 1024: the soft limit is raised to the hard
// limit, which the system allows any process. The new soft limit, or -1 when there is none.
long RaiseOpenFileLimit();
