/*
 * Defines the header and image path shared by dialog and load worker.
 */
#include "BootHeader.h"
#include "HeaderDlg.h"

CBootHeader g_header;
std::string g_strImagePath;
