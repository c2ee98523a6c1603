// What the probe reports about processes: the list of running programs and
// the resources one of them holds.
#pragma once

#include <windows.h>

#include <string>

namespace probe {

// {"processes":[{pid, ppid, exe, path}...]}: path is the full image path
// when the process lets itself be opened, else empty.
std::string ListProcesses();

// {handles, gdi, gdi_source, gdi_types, user, windows, private_bytes,
//  working_set} of one process. Fields the system cannot give are null.
std::string DescribeResources(DWORD pid);

// {"handles":[{value, access, type, name}...]}: the kernel handles a
// process holds, each with its object's type and name (empty if unnamed).
std::string ListHandles(DWORD pid);

// Creates `count` brushes and `count` events in this process, measures this
// process through the same route as DescribeResources, deletes them, measures
// again: shows that the GDI and handle counts follow real objects.
std::string GdiSelfCheck(int count);

}  // namespace probe
