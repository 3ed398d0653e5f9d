// Resource and control identifiers of Vantor's dialogs, toolbar, strings and pictures.
#pragma once

// These numbers are the only link between the code and the resource tables, so a changed value
// must reach both through this header.
#define IDD_ABOUTBOX 100
#define IDS_ABOUTBOX 101
#define IDD_VANTOR_DIALOG 102
#define IDS_CHECKHEADER 103
#define IDD_WORKING 105
#define IDR_MAINFRAME 128
// Names the toolbar template as well as its pictures.
#define IDR_TOOLBAR 139
#define IDB_ABOUT 144

// WM_SYSCOMMAND keeps its low four bits for the system, so menu commands are multiples of 16 and
// are compared after masking with 0xFFF0: 31 & 0xFFF0 is 16, the About entry. They also have to
// stay below 0xF000, where the system's own commands begin.
#define ID_SYSMENU_ABOUT 0x0010
#define ID_SYSMENU_CHECK 0x0020

// Main dialog controls.
#define IDC_CONTROL_DIGITS 1000
#define IDC_EXTPERIPH_DIGIT 1001
#define IDC_VIDEO_DIGIT 1002
#define IDC_OS_DIGIT 1003
#define IDC_VGA_BOX 1004
#define IDC_SEGA_OS 1005
#define IDC_MEM_CARD 1006
#define IDC_MIC 1007
#define IDC_PURU_PURU 1008
#define IDC_OTHER 1009
#define IDC_ANALOG_Y2 1010
#define IDC_ANALOG_X2 1011
#define IDC_ANALOG_Y1 1012
#define IDC_ANALOG_X1 1013
#define IDC_ANALOG_L 1014
#define IDC_ANALOG_R 1015
#define IDC_EXP_DPAD 1016
#define IDC_Z 1017
#define IDC_MOUSE 1018
#define IDC_KEYBOARD 1019
#define IDC_GUN 1020
#define IDC_Y 1021
#define IDC_X 1022
#define IDC_D 1023
#define IDC_C 1024
#define IDC_START_A_B_DPAD 1025
#define IDC_JAPAN 1027
#define IDC_HARDWARE_ID 1028
#define IDC_USA 1029
#define IDC_EUROPE 1030
#define IDC_VENDOR_ID 1031
#define IDC_MEDIA_CONFIG 1032
#define IDC_MEDIA_ID 1033
#define IDC_VERSION 1034
#define IDC_RELEASE_DATE 1035
#define IDC_FIRST_READ 1036
#define IDC_MANUFACTURER 1037
#define IDC_PRODUCT_ID 1038
#define IDC_TITLE 1039
#define IDC_OPEN 1045
#define IDC_UNDO 1046
#define IDC_SAVE 1047
#define IDC_SEARCH_PROD_ID 1049
#define IDC_STATUS 1050

// The box that shows long work (a compressed image's save).
#define IDC_WORK_TEXT 1060

// Toolbar commands; their strings are the tooltips.
#define ID_FILE_OPEN_IMAGE 32780
#define ID_FILE_SAVE_HEADER 32783
#define ID_EDIT_UNDO_HEADER 32785
#define ID_SEARCH_PROD_ID 32787
