#pragma once
// How the library's entry points are exported here: plain C names, the only visible symbols
// of a library built with hidden visibility; and the function run when it is unloaded.
#define MYKESTRIX_HWMON_EXPORT extern "C" __attribute__((visibility("default")))
#define MYKESTRIX_HWMON_ON_UNLOAD __attribute__((destructor))
