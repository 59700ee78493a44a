// A game file that reaches past the platform for its libraries must not build.
#include <sqlite3.h>
