#pragma once
// For tests that start the helper through mykestrix-invoke.exe and read the harness's output
// through pipes. Wine starts its desktop process (explorer.exe /desktop) the first time a
// program of the session needs it and hands it that program's standard handles; it then lives
// as long as programs use the desktop, this test among them. Started by the helper, which
// holds the harness's standard handles, it would keep the harness's output pipes open and the
// test would wait for their end for ever. On Windows the desktop is always there.
namespace mykestrix::test {

// Makes sure the desktop runs, started (when it is not yet) from this program with no
// standard handles to hand on. Call before the first harness run; later calls do nothing.
void have_desktop_without_our_handles();

}  // namespace mykestrix::test
