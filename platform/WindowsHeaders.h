// <windows.h> as the Windows platform layer and its tests include it:
// without the rarely used parts and without the min and max macros, which
// would break std::min and std::max.

#ifndef QUARN_PLATFORM_WINDOWSHEADERS_H_
#define QUARN_PLATFORM_WINDOWSHEADERS_H_

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#endif  // QUARN_PLATFORM_WINDOWSHEADERS_H_
