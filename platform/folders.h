// Standard folders, as XDG locations. Setting ZO_HOME moves every one of them, and the
// user-defaults file, under that one folder (tests and tools use it).
#pragma once

#include <string>

namespace zo::folders {

std::string library();    // application data: $XDG_DATA_HOME/<app> or $ZO_HOME/Library
std::string config();     // user defaults: $XDG_CONFIG_HOME/<app> or $ZO_HOME/Config
std::string documents();  // XDG documents folder, or $ZO_HOME/Documents
std::string movies();     // XDG videos folder, or $ZO_HOME/Movies
std::string pictures();   // XDG pictures folder, or $ZO_HOME/Pictures
std::string downloads();  // XDG download folder, or $ZO_HOME/Downloads
std::string temporary();  // $TMPDIR/<app>-<uid> or $ZO_HOME/tmp
std::string home();       // $HOME, or $ZO_HOME

// The application's name used in folder names ("Mirvane").
const std::string& appName();

// Makes `path` and its parents; returns false when it cannot.
bool makePath(const std::string& path);

}  // namespace zo::folders
