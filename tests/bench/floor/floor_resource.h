// Resource identifiers of the benchmark's floor program.
#pragma once

#define IDD_FLOOR_WINDOW 102
