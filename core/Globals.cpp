/*
 * Defines the boot header object and image path string that are shared program-wide.
 */
#include "BootHeader.h"

CBootHeader g_header;
std::string g_strImagePath;
