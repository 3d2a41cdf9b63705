// Resource ids: dialogs, menu, icons, controls and commands.
#pragma once

// Dialogs, menu and icons.
#define IDR_MAINFRAME 128      // the program's own icon (48 x 48 and 32 x 32)
#define IDD_ZOVA_DIALOG 102    // the main window
#define IDR_MAIN_MENU 130      // its menu
#define IDD_PATCH_DIALOG 131   // "Make changes"
#define IDI_WINDOW_ICON 138    // the window's icon (16 x 16)
#define IDD_RAWTEXT_DIALOG 145 // "Raw Text"
#define IDD_ROMINFO_DIALOG 146 // "ROM Information"
#define IDD_ABOUTBOX 100       // "About ZOVA"

// Controls of the main window.
#define IDC_LISTING 1000
#define IDC_MESSAGE 1002
#define IDC_START 1003
#define IDC_GET_RAW_TEXT 1004
#define IDC_START_OFFSET 1006
#define IDC_RANGE_MODE 1007
#define IDC_END_OFFSET 1008
#define IDC_INDEX_8BIT 1013
#define IDC_ACC_8BIT 1014
#define IDC_OFFSET_MODE 1017
#define IDC_TIME 1018
#define IDC_PROGRESS 1019

// Controls of "Make changes".
#define IDC_OPCODE_LIST 1001
#define IDC_BYTE0 1002
#define IDC_BYTE1 1003
#define IDC_BYTE2 1004
#define IDC_BYTE3 1005
#define IDC_PATCH_NOTE 1006

// Control of "Raw Text".
#define IDC_RAW_TEXT 1005

// Menu commands.
#define ID_FILE_LOAD 32771
#define ID_SAVETEXT_APPEND 32772
#define ID_SAVETEXT_NEW 32773
#define ID_FILE_EXIT 32774
#define ID_FILE_SAVE_PATCH 32790
#define ID_FILE_APPLY_PATCH 32791
#define ID_FILE_FIX_CHECKSUM 32792
#define ID_FILE_ROM_INFO 32793
// "&Save" is the framework's ID_FILE_SAVE, 57603, "Save &As..." its
// ID_FILE_SAVE_AS.
#define ID_FILE_SAVE_AS 57604
#define ID_APP_ABOUT 57664 // "&About ZOVA...", the framework's number for it
