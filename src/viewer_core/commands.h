// What both viewers offer beyond opening a file, named once: the context
// menu's commands in their order, the themes, and the theme a window starts
// with.
#pragma once

namespace kelvara {

// "Kelvara": the main window's title.
extern const char szAppName[];

// The context menu's commands, in order; MENU_SEPARATOR lines fall between
// groups.
enum t_view_command {
  CMD_COPY,
  CMD_SELECT_ALL,
  CMD_FIND,
  CMD_GO_TO_LINE,
  CMD_LINE_NUMBERS,
  CMD_EXPORT,
  CMD_RELOAD,
  VIEW_COMMANDS
};
// Each command's label, and the keys shown beside it.
extern const char *const command_labels[VIEW_COMMANDS];
extern const char *const command_keys[VIEW_COMMANDS];
// The label of the themes' submenu ("Thème"), and each theme's, in the
// order of the built-in themes (writers/theme.h): light (the engine's own
// colours), dark, high contrast.
extern const char theme_menu_label[];
enum { VIEW_THEMES = 3, THEME_LIGHT = 0, THEME_DARK = 1 };
extern const char *const theme_labels[VIEW_THEMES];

// The theme a window starts with: dark on a dark desktop, where the
// engine's navy would not be read; the engine's own colours otherwise.
int start_theme(bool desktop_dark);

// Zoom: the steps a window takes from its font size, in points added, and
// their bounds (as the Linux viewer's widget zooms).
enum { ZOOM_MIN = -10, ZOOM_MAX = 20 };

// A run shorter than this shows no progress in the title, in milliseconds.
enum { PROGRESS_AFTER_MS = 300 };

}  // namespace kelvara
