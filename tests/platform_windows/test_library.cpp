// A DLL of ours for the loader cases: two exports, looked up by name.
extern "C" __declspec(dllexport) int mk_test_answer() { return 42; }
extern "C" __declspec(dllexport) int mk_test_twice(int value) { return 2 * value; }
