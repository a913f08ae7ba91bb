// The DLL that mk_winlib_user imports; it lives beside it in plugins/.
extern "C" __declspec(dllexport) int mk_base_value() { return 7; }
