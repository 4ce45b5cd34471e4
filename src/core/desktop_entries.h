// Desktop entries (the .desktop files of the desktop's menus), as far as the paste needs
// them: which applications call themselves terminal emulators, and how their windows are
// known: by the entry's StartupWMClass, by its desktop file ID (which a Wayland app_id,
// a GTK or KDE program's WM_CLASS and KWin's desktopFileName usually are), or by the
// program that its Exec line starts.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/system.h"

namespace vostrel {

// One entry's [Desktop Entry] group, as far as it matters here.
struct DesktopEntry {
    // The desktop file ID without ".desktop": "org.gnome.Terminal", "kde4-konsole".
    std::string id;
    // Hidden=true: the entry is deleted (it hides an entry of the same ID further down
    // the search path).
    bool hidden = false;
    // Categories lists TerminalEmulator.
    bool terminalEmulator = false;
    std::string startupWMClass;
    // The file name of the program that Exec starts ("st" for "Exec=/usr/bin/st -e %U";
    // "prog" for "Exec=env A=b prog"); empty where Exec starts it through another program
    // that would be any application's (flatpak, a shell, an interpreter), or says none.
    std::string program;
};

// The entry in a file's bytes (UTF-8); nothing where the file has no [Desktop Entry]
// group or is no application's (Type is not Application).
std::optional<DesktopEntry> ParseDesktopEntry(std::string id, std::string_view contents);

// The arguments of an Exec value (already read as a string value, its escapes undone):
// quoted arguments unquoted, field codes (%f %U ...) dropped, "%%" made "%". Nothing
// where the quoting is broken.
std::optional<std::vector<std::string>> ExecArguments(std::string_view exec);

// The program of an Exec line's arguments, as DesktopEntry::program says.
std::string ExecProgram(const std::vector<std::string>& arguments);

// The entries found along the search path; the first one of each ID counts.
class DesktopEntryIndex {
public:
    // Keeps the entry unless an entry of the same ID came before; false when it was not kept.
    bool Add(DesktopEntry entry);
    std::size_t size() const { return entries_.size(); }
    // The entries kept that are terminal emulators' (not Hidden).
    std::size_t terminalEmulators() const { return terminalEmulators_; }

    // Whether the window's application is a terminal emulator by its entry. The entries
    // that its names (WM_CLASS instance and class, app_id, desktop file name; compared
    // without regard to ASCII case) name, by StartupWMClass or by ID, decide; where none
    // does, the entries whose program has the name of the window's process's executable
    // (its file name or full path; empty where not known).
    bool TerminalEmulator(const std::vector<Text>& names, std::string_view executable) const;
    // The same, with the executable asked for only where the names do not decide (where
    // an entry names the window, its process is not looked at).
    bool TerminalEmulator(const std::vector<Text>& names, const std::function<std::string()>& executable) const;

private:
    struct Verdict {
        bool seen = false;
        bool terminalEmulator = false;
    };
    static void Note(std::unordered_map<std::string, Verdict>& map, const std::string& key, bool terminalEmulator);

    std::unordered_map<std::string, DesktopEntry> entries_;  // by ID, as given
    std::unordered_map<std::string, Verdict> byName_;        // ID and StartupWMClass, ASCII lower case
    std::unordered_map<std::string, Verdict> byProgram_;     // program, as given
    std::size_t terminalEmulators_ = 0;
};

}  // namespace vostrel
