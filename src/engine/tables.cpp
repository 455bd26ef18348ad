#include "engine/state.h"
#include "engine/tables.h"

namespace kelvara {

const int color_ref[CAT_COUNT] = {
    0x00FC0000,  // CAT_IDENT        0,0,252
    0x000000FF,  // CAT_VAR          255,0,0
    0x00FF00FF,  // CAT_WINDOW       255,0,255
    0x0000FC00,  // CAT_COMMAND      0,252,0
    0x00FFFF00,  // CAT_LABEL        0,255,255
    0x00007FFC,  // CAT_ON           252,127,0
    0x009C009C,  // CAT_EVENT_NAME   156,0,156
    0x0000007F,  // CAT_EVENT_HEAD   127,0,0
    0x00009300,  // CAT_COMMENT      0,147,0
    0x00ADD3AB,  // CAT_MENU_LABEL   171,211,173
    0x00780000,  // CAT_KEYWORD      0,0,120
    0x00007FFC,  // CAT_DIALOG
    0x00007FFC,  // CAT_MENU
    0x00007FFC,  // CAT_ALIAS
    0x009C009C,  // CAT_DIALOG_NAME
    0x009C009C,  // CAT_MENU_TARGET
    0x009C009C,  // CAT_ALIAS_NAME
    0x00007FFC,  // CAT_RAW
    0x00007FFC,  // CAT_CTCP
};

const int bcolor_ref[CAT_COUNT] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
                                   -1, -1, -1, -1, -1, -1, -1, -1, -1};

const char format_ref[CAT_COUNT] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};

}  // namespace kelvara
