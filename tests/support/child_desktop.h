#pragma once
// For tests that run children whose output they read through pipes (mykestrix-invoke and the
// helper it starts). Wine starts its desktop process (explorer.exe /desktop) the first time a
// program of the session needs it and hands it that program's standard handles; it then lives
// as long as programs use the desktop, this test among them. Started by the helper, which
// holds the harness's standard handles, it would keep the harness's output pipes open and the
// test would wait for their end for ever. On Windows the desktop is always there, and on Linux
// no process of the desktop is started by the programs of a session.
namespace mykestrix::test {

// Makes sure the desktop runs, started (when it is not yet) from this program with no
// standard handles to hand on. The invoke runner calls it before each run; later calls do
// nothing. (Nothing to do on Linux.)
void have_desktop_without_our_handles();

}  // namespace mykestrix::test
