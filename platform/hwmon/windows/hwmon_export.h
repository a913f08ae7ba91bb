#pragma once
// How the library's entry points are exported from the DLL: plain C names in its export table;
// and the function run when it is unloaded (from the DLL's detach, which the C runtime runs).
#define MYKESTRIX_HWMON_EXPORT extern "C" __declspec(dllexport)
#define MYKESTRIX_HWMON_ON_UNLOAD __attribute__((destructor))
