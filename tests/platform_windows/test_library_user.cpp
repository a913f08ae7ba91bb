// A DLL that imports another DLL of ours from its own folder.
extern "C" __declspec(dllimport) int mk_base_value();
extern "C" __declspec(dllexport) int mk_user_value() { return mk_base_value() * 6; }
