// A DLL with a name no system DLL has, built beside the test programs: what
// a stranger's file in the program's folder looks like to the loader.
#include <windows.h>

extern "C" __declspec(dllexport) int HorixPlantedMark() { return 0x51A7; }

BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) { return TRUE; }
