// The library the dynamic-library tests load: two exports, nothing else visible.
extern "C" {

__attribute__((visibility("default"))) int ipc_test_add(int a, int b) { return a + b; }

__attribute__((visibility("default"))) const char* ipc_test_name() { return "platform-ipc test library"; }
}
