// Included first by every header of src/backend/. Device code is seen only by
// the backends themselves, the app that wires them in, and the tests: the
// shimmer_backend library defines SHIMMER_DEVICE_SIDE for whatever links it.
// The platform and the game never link it, so a backend header included from
// there stops the build here.
#pragma once

#if !defined(SHIMMER_DEVICE_SIDE)
#error "a backend header outside the device side: the platform and the game include platform/ headers only; src/app/ wires the backends in"
#endif
