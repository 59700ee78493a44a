// Counts the program's calls of the global operator new, to show that a warm
// frame makes no heap allocation. Linked into the benches that count (the
// library's array, nothrow and sized forms all end in the replaced one).
#pragma once

namespace shimmer::bench {

// Calls of operator new so far, on every thread.
long long NewCount();
// Calls of operator new so far on the calling thread only (the game's thread, leaving out
// the preference store's keeper thread, which saves in the background).
long long ThreadNewCount();

}  // namespace shimmer::bench
