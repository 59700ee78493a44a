// Callgrind's client requests where valgrind's headers are installed, and
// nothing where they are not, so that a bench can zero and dump its counts
// around the code it measures (scripts/instructions runs it under callgrind).
#pragma once

#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#else
#define CALLGRIND_ZERO_STATS
#define CALLGRIND_DUMP_STATS_AT(what) (void)(what)
#endif
