/*
 * Sets the program's resources, then starts the application.
 */
#include "HeaderApp.h"
#include "VantorResources.h"

// Constructed before main begins.
CHeaderApp g_app;

int main(int argc, char** argv) {
    AfxSetResources(&VantorResources());
    return AfxWinMain(argc, argv);
}
