#pragma once

#include <string>

namespace tarnis {

// Where the two settings files live. A program that sits in a folder of its own, a build
// or a portable copy, keeps them beside itself, so the copy carries its settings wherever
// it goes. An installed program, or one in a folder its user cannot write to, keeps them
// in the user's configuration folder. Whoever needs the folder that holds ZELM.ini asks
// settingsDirectoryFor, so everything that belongs beside ZELM.ini lands in one place.

// What is known of the folder that holds the program file.
struct ProgramFolderFacts {
    bool holdsSettingsFile = false; // a ZELM.ini is there already
    bool isInstalled = false;       // it is the bin folder of an installed tree
    bool isWritable = false;        // the user running the program may create files in it
};

enum class SettingsPlace { BesideProgram, UserConfigFolder };

// A ZELM.ini beside the program always wins, so a settings file put there by hand is used.
// An installed program never writes beside itself, even when it could (as root, or under
// a prefix the user owns); any other program does whenever its folder is writable.
SettingsPlace chooseSettingsPlace(const ProgramFolderFacts& facts);

// The user's configuration folder for the program: $XDG_CONFIG_HOME/tarnis, or
// $HOME/.config/tarnis when that is unset, empty or not an absolute path. The arguments
// are the variables' values (UTF-8, null when unset); the answer is GBK, without a trailing
// separator, and empty when neither names an absolute folder.
std::string userSettingsDirectory(const char* xdgConfigHome, const char* home);

// The folder for ZELM.ini and ZELM.txt of the program in `programDirectory` (GBK): the
// choice above with the facts read from the disk and the environment. The user folder may
// not exist yet; the settings store creates it on its first save.
std::string settingsDirectoryFor(const std::string& programDirectory);

} // namespace tarnis
