// Under the leak checker, a library that another unloads at exit takes with it the only pointers
// to what it allocated, which then reads as leaked, from stacks that name no module: Mesa's
// driver, loaded with the GL context and unloaded when the display closes, does. Holding a
// reference of our own on every library loaded so far keeps them, and what they hold stays
// reachable, so that what the leak checker finds is ours. Outside sanitizer builds it does
// nothing.
#pragma once

namespace platform {

void KeepLoadedLibraries();

}  // namespace platform
