/*
 * Holds the French labels, shortcut texts and theme names for the viewers; the command arrays are
 * indexed by t_view_command and theme_labels by theme number, so entries must keep those orders.
 */
#include "viewer_core/commands.h"

namespace kelvara {

const char szAppName[] = "Kelvara";

const char *const command_labels[VIEW_COMMANDS] = {
    "Copier", "Tout sélectionner", "Rechercher…", "Aller à la ligne…", "Numéros de ligne", "Exporter…", "Recharger",
};
const char *const command_keys[VIEW_COMMANDS] = {"Ctrl+C", "Ctrl+A", "Ctrl+F", "Ctrl+G", "Ctrl+L", "Ctrl+E", "F5"};

const char theme_menu_label[] = "Thème";
const char *const theme_labels[VIEW_THEMES] = {"Clair", "Sombre", "Contraste élevé"};

int start_theme(bool desktop_dark) { return desktop_dark ? THEME_DARK : THEME_LIGHT; }

}  // namespace kelvara
