// Where Wine differs from Windows and a Windows test, or the support of the
// Windows tests, takes Wine's way: one entry each, here and nowhere else.
// (The Python tests' entries are in tests/common/wine_deviations.py, the
// scripts' in scripts/wine-deviations.sh.)
//
// To mark a deviation, in one step:
//   1. add its entry below, in the same form as the others:
//        inline constexpr WineDeviation kRenameOverHeldFile{
//            "rename_over_held_file",
//            "what Wine does",
//            "what Windows does instead",
//            "tests/win/the_test.cpp"};  // the files that use it
//   2. at the very place where the case (or the support) takes Wine's way,
//      and only when it does:
//        win_test::kRenameOverHeldFile.Use();
// A use is counted. Every test program ends its output with the deviations
// it used and how often, and the tier ends with the sum over its programs
// (scripts/wine-deviations.sh). A use from a file that its entry does not
// name fails the case that made it (and ends probe.exe), so that each
// deviation is taken only where its entry says.
#pragma once

#include <cstdint>
#include <string>

namespace win_test {

struct WineDeviation {
  const char* name;
  const char* wine;     // what Wine does
  const char* windows;  // what Windows does instead
  const char* usedIn;   // the files that use it, separated by spaces
  // Notes one use at the caller's place (`times` uses at once).
  void Use(int64_t times = 1, const char* file = __builtin_FILE(),
           int line = __builtin_LINE()) const;
};

// Whether this program runs under Wine.
bool UnderWine();

// What this program used so far: one line per deviation with its count and
// the places that used it; "none" when it used none.
std::string DeviationsUsed();
// Writes them once, where the tier collects them: a file of this program's
// in the folder HORIX_WINE_DEVIATIONS_LOG names (set by scripts/wine.sh),
// when it is set. Also done at the program's exit.
void RecordDeviationsUsed();
// What a use from a file its entry does not name does: by default it ends
// the program with the message; the test programs fail the case instead.
void OnMisusedDeviation(void (*report)(const std::string& message));

// ------------------------------------------------------------- the entries

// Counts of what a process holds (tests/win/process_counts).
inline constexpr WineDeviation kGdiObjectsFromTable{
    "gdi_objects_from_table",
    "GetGuiResources answers 0 for GDI objects; they are counted in the GDI "
    "handle table that Wine keeps in the process's own memory (the PEB "
    "points to it)",
    "GetGuiResources(GR_GDIOBJECTS) counts a process's GDI objects",
    "tests/win/process_counts.cpp"};
inline constexpr WineDeviation kGdiTableOutOfReach{
    "gdi_table_out_of_reach",
    "in a 32-bit process under WoW64 (Wine 10) the GDI handle table lies in "
    "the 64-bit part of the process and the 32-bit PEB points to none: the "
    "process cannot count its own GDI objects (probe.exe, 64-bit, counts "
    "them from outside); the soaks leave that count out there",
    "GetGuiResources counts them in every process",
    "tests/win/display_render_test.cpp tests/win/display_soak_test.cpp "
    "tests/win/settings_soak_test.cpp"};
inline constexpr WineDeviation kUserObjectsAsWindows{
    "user_objects_as_windows",
    "GetGuiResources answers 0 for USER objects; the windows of the process "
    "(top-level and child), the USER objects a window leak leaves, are "
    "counted instead",
    "GetGuiResources(GR_USEROBJECTS) counts a process's USER objects",
    "tests/win/process_counts.cpp"};
inline constexpr WineDeviation kHandlesFromSystemList{
    "handles_from_system_list",
    "GetProcessHandleCount answers 0; the process's entries in the "
    "system-wide handle list are counted instead",
    "GetProcessHandleCount counts a process's kernel handles",
    "tests/win/process_counts.cpp"};

// Memory a closed dialog leaves committed, per dialog shown and closed.
// Measured in settings_soak_test's cycles (its program built from the
// product code of commit 88b1317, each kind of cycle run alone, 15-core
// machine pinned to five cores), 1500 to 3000 of each kind, under Wine 10
// (WoW64) and Wine 8 (64-bit): the settings dialog (template 132,
// its two date pickers) about 50 bytes, and as much when the same template
// is shown with a dialog procedure of the test's own and no Horix code; a
// font chooser 1.07 KiB (Wine 10) and 0.40 KiB (Wine 8), a colour chooser
// 0.68 KiB and 0.83 KiB. Horix keeps nothing of a dialog once it has
// closed (its choice is a LOGFONTW, a COLORREF and two times), and the
// same cycles without a dialog leave the memory flat. About twice what was
// measured is allowed.
inline constexpr WineDeviation kDialogMemory{
    "dialog_memory",
    "each modal dialog shown and closed leaves some memory of the process's "
    "committed: about 50 bytes a settings dialog, up to 1.1 KiB a font "
    "chooser and 0.9 KiB a colour chooser",
    "a dialog gives back what it took when it closes",
    "tests/win/settings_soak_test.cpp"};
inline constexpr int64_t kDialogMemoryBytes = 128;
inline constexpr int64_t kChooserMemoryBytes = 2048;

// Windows of the tests.
inline constexpr WineDeviation kChildWalkByHand{
    "child_walk_by_hand",
    "EnumChildWindows and GetDlgItem, asked about a window while another "
    "thread destroys one of its children, can make the Wine server walk the "
    "unlinked child's list for ever (every program of the prefix then "
    "waits); the children are walked one GetWindow at a time instead",
    "EnumChildWindows and GetDlgItem end whatever other threads do",
    "tests/win/child_windows.cpp"};
inline constexpr WineDeviation kBoxClassesBeforeWatcher{
    "box_classes_before_watcher",
    "a test program hung now and then (Wine 8) when its first lookup of the "
    "message box's classes ran while the box watcher's thread was new (gdb: "
    "the main thread in a one-time set-up of win32u, pthread_once under "
    "NtUserRegisterClassExWOW); the watcher looks them up before its thread "
    "starts",
    "the classes are looked up on any thread at any moment",
    "tests/win/message_boxes.cpp"};
inline constexpr WineDeviation kSharedIconLoadedTwice{
    "shared_icon_loaded_twice",
    "threads that load the same shared icon at once may each get a handle of "
    "their own; the icon is compared by its size",
    "LoadIcon of a shared icon gives every thread the same handle",
    "tests/win/display_window_test.cpp"};
inline constexpr WineDeviation kNoPixelsOffScreen{
    "no_pixels_off_screen",
    "a window keeps no pixels beyond the screen's edges (its window surface "
    "ends there); a window off every screen is moved onto it to be read",
    "with desktop composition a window keeps all its pixels in its "
    "redirection surface, on screen or not",
    "tests/win/display_window_test.cpp"};

// Files and folders.
inline constexpr WineDeviation kFolderModeByChmod{
    "folder_mode_by_chmod",
    "a folder's read-only attribute is not applied to the Unix folder; what "
    "refuses new files to the test user is the folder's Unix mode, which the "
    "test sets with chmod (a Unix program Wine starts in the folder) and "
    "waits for through a change notification, since Wine signals such a "
    "process's end at once",
    "a folder takes no new file when its access list refuses it (its "
    "read-only attribute means nothing for that)",
    "tests/win/time_target_file_test.cpp"};
inline constexpr WineDeviation kPendingDeletionReopened{
    "pending_deletion_reopened",
    "a file pending deletion (marked and closed while another program still "
    "has it open) is opened again as if it were not; a write goes through "
    "the temporary file a failed write left that way as through any "
    "leftover",
    "every opening of a file pending deletion is refused as access denied "
    "until the last handle goes",
    "tests/win/time_target_file_test.cpp"};
inline constexpr WineDeviation kHiddenOverwritten{
    "hidden_overwritten",
    "a hidden or system file is overwritten (CREATE_ALWAYS) with plain "
    "attributes, and a read-only file keeps no hidden attribute: only a "
    "read-only leftover reaches the clearing of its attributes",
    "CREATE_ALWAYS over a hidden or system file whose attributes the call "
    "does not repeat is refused as access denied",
    "tests/win/time_target_file_test.cpp"};
inline constexpr WineDeviation kAccessListAsMode{
    "access_list_as_mode",
    "a file keeps no access control list of its own: the list it is given "
    "becomes the Unix mode, and the list it shows is made from that mode "
    "(SYSTEM, the owner, everyone); the protected flag and entries for "
    "other users are not kept",
    "the list comes over whole, protected flag included",
    "tests/win/time_target_file_test.cpp"};

// Files other programs hold.
inline constexpr WineDeviation kRenameOverAnOpenFile{
    "rename_over_an_open_file",
    "a rename over a file that another program has open is refused, whatever "
    "that program shares: FileRenameInfoEx is refused as an unknown class "
    "(NtSetInformationFile's FileRenameInformationEx takes it and ignores "
    "POSIX semantics), and the plain rename is refused while the file is "
    "open, as on Windows before 10 version 1607",
    "from Windows 10 version 1607 a rename with POSIX semantics replaces a "
    "file that another program has open while that program shares its "
    "deletion; the program goes on reading the old bytes",
    "tests/win/time_target_file_test.cpp"};

// Runtimes and the loader.
inline constexpr WineDeviation kScanfSaturates{
    "scanf_saturates",
    "the sscanf of Wine's msvcrt.dll and ucrtbase.dll saturates a number "
    "outside the signed 32-bit range; those texts are not compared",
    "Microsoft's runtimes keep the number's low 32 bits, as the scanner does",
    "tests/win/scan_runtime_test.cpp"};
inline constexpr WineDeviation kSystemDllsMissing{
    "system_dlls_missing",
    "Wine has no cryptbase.dll or ntmarta.dll, and Wine 8 no profapi.dll "
    "(its advapi32 does their work); those are not planted",
    "Windows 7 has them all (Vista all but cryptbase.dll and profapi.dll)",
    "tests/win/win_dll_search_fallback_test.cpp"};
inline constexpr WineDeviation kDllsLoadedBeforeStart{
    "dlls_loaded_before_start",
    "Wine's own DLLs import uxtheme.dll (and under Wine 8 version.dll), so "
    "the loader brings them in before the program's first instruction, out "
    "of start-up's reach; those are not planted",
    "the exe's imports are known DLLs and the manifest's comctl32.dll",
    "tests/win/win_dll_search_fallback_test.cpp"};

}  // namespace win_test
